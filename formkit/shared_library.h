// SPDX-License-Identifier: MIT
// A windowing system's client library, opened by the backend that is tried, by its
// versioned soname, and the functions it takes from it. Each backend keeps one table
// of function pointers per library, filled from one list of the symbols it calls
// (formkit/x11/x11_libraries.h, formkit/wayland/wayland_libraries.h); a library or a
// symbol that is missing makes that backend fail to connect, with the library named.
#pragma once

namespace formkit {

// Opens the library, or throws EPlatformError naming it. The library stays loaded
// for the program's life.
void* OpenSharedLibrary(const char* soname);

// The address of a symbol of an opened library, or EPlatformError naming both.
void* SharedLibrarySymbol(void* library, const char* soname, const char* symbol);

}  // namespace formkit

// One entry of a library's table, from its list of symbols: a pointer of the
// function's own type, under the function's own name.
#define FORMKIT_LIBRARY_ENTRY(symbol) decltype(&::symbol) symbol = nullptr;
// Fills that entry from the table's `library`, opened as its `kSoname`.
#define FORMKIT_LIBRARY_RESOLVE(symbol) \
    symbol = reinterpret_cast<decltype(symbol)>(::formkit::SharedLibrarySymbol(library, kSoname, #symbol));
