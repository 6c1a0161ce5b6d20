// SPDX-License-Identifier: MIT
// Opening a backend's client libraries at run time (see shared_library.h).
#include "formkit/shared_library.h"

#include "formkit/errors.h"

#include <dlfcn.h>

#include <string>
#include <string_view>

namespace formkit {

namespace {

// dlerror's text without the file name it starts with, which the message names already.
std::string Reason(std::string_view soname)
{
    const char* text = dlerror();
    std::string_view reason = text ? text : "unknown error";
    const std::size_t at = reason.find(soname);
    if (at != std::string_view::npos && reason.substr(at + soname.size()).starts_with(": "))
        reason.remove_prefix(at + soname.size() + 2);
    return std::string(reason);
}

}  // namespace

void* OpenSharedLibrary(const char* soname)
{
    // Lazily bound, as a linked library would be: only the functions called are resolved.
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        throw EPlatformError(std::string("cannot load ") + soname + ": " + Reason(soname));
    return library;
}

void* SharedLibrarySymbol(void* library, const char* soname, const char* symbol)
{
    dlerror();
    void* address = dlsym(library, symbol);
    if (!address)
        throw EPlatformError(std::string("cannot load ") + soname + ": it has no " + symbol);
    return address;
}

}  // namespace formkit
