// SPDX-License-Identifier: MIT
// The program entry: answer the command line, then bring the application up, build
// the main window, run until it closes.
#include "app/command_line.h"
#include "formkit/forms.h"
#include "formkit/user_message.h"
#include "ui/Unit1.h"

using formkit::Application;

// Windows starts the program at wmain, with the command line split as its C runtime
// splits it, in UTF-16 (main's words would be in the ANSI code page, which holds few
// letters).
#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    const TCommandLineAnswer answer = AnswerCommandLine(formkit::ProgramArguments(argc, argv));
    if (!answer.Run) {
        const auto kind = answer.IsError ? formkit::MessageKind::Error : formkit::MessageKind::Information;
        return formkit::TellUser(answer.Text, kind) ? answer.ExitStatus : 1;
    }
    Application->Initialize();
    Application->CreateForm(Form1);
    return Application->Run();
}
