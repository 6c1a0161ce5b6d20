// SPDX-License-Identifier: MIT
// The program entry: bring the application up, build the main window, run until it closes.
#include "formkit/forms.h"
#include "ui/Unit1.h"

using formkit::Application;

int main()
{
    Application->Initialize();
    Application->CreateForm(Form1);
    return Application->Run();
}
