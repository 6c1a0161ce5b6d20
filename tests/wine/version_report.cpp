// SPDX-License-Identifier: MIT
// A console program that reads an executable's version resource through the Windows
// API, as Explorer's file properties and the task manager read it, for the tests of
// the Windows release under Wine.
//
// Usage: version_report FILE
// Prints one line per string, NAME=VALUE, for the names the release sets, then
// version=A.B.C.D from the fixed part. Exits 1 with a line on stderr if FILE has no
// version resource or lacks one of the strings.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_report FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "version_report: %s has no version resource\n", argv[1]);
        return 1;
    }
    // The first translation the resource lists names the block its strings are in.
    struct Translation { WORD language, codepage; }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        std::fprintf(stderr, "version_report: %s lists no translation\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (const char* name : {"FileDescription", "ProductName", "FileVersion", "ProductVersion", "LegalCopyright",
                             "CompanyName", "OriginalFilename"}) {
        char path[128];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                      translation->codepage, name);
        char* value = nullptr;
        if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &length) && length > 0) {
            std::printf("%s=%s\n", name, value);
        } else {
            std::fprintf(stderr, "version_report: %s has no %s\n", argv[1], name);
            status = 1;
        }
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && length >= sizeof *fixed)
        std::printf("version=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                    unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                    unsigned{LOWORD(fixed->dwFileVersionLS)});
    else
        status = 1;
    return status;
}
