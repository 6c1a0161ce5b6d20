// SPDX-License-Identifier: MIT
// The application object: the connection to the windowing system, the main form and
// the message loop, and the one line a failure nobody caught ends the program with.
#include "formkit/backend.h"
#include "formkit/errors.h"
#include "formkit/forms.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace formkit {

namespace {

// Whatever failure reaches the top of the program ends it with one line on stderr.
[[noreturn]] void ReportFailure()
{
    const char* what = "unexpected failure";
    std::string text;
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = ex.what();
            what = text.c_str();
        } catch (...) {
        }
    }
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), what);
    std::fflush(stderr);
    std::_Exit(1);
}

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication()
    : TComponent(nullptr)
{
    std::set_terminate(ReportFailure);
}

TApplication::~TApplication()
{
    // The forms close their windows before the connection to the windowing system goes.
    DestroyComponents();
    backend_.reset();
}

void TApplication::Initialize()
{
    if (!backend_)
        backend_ = CreateBackend();
}

Backend& TApplication::Platform()
{
    if (!backend_)
        throw EPlatformError("the application was not initialised before a form was made");
    return *backend_;
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    mainForm_->Show();
    return backend_->Run();
}

void TApplication::Terminate() { Platform().Quit(0); }

}  // namespace formkit
