// SPDX-License-Identifier: MIT
// The main window: the field and its four tiles, the main one and three ghosts.
#pragma once

#include "formkit/forms.h"

class TForm1 : public formkit::TForm {
public:
    formkit::TPanel* pnl4;  // corner ghost
    formkit::TPanel* pnl3;  // vertical ghost
    formkit::TPanel* pnl2;  // horizontal ghost
    formkit::TPanel* pnl1;  // the main tile

    void FormKeyDown(formkit::TObject* Sender, formkit::Word& Key, formkit::TShiftState Shift);
    void FormCreate(formkit::TObject* Sender);

    explicit TForm1(formkit::TComponent* Owner);
};

extern TForm1* Form1;
