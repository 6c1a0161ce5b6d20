// SPDX-License-Identifier: MIT
// A console program that reads an executable's manifest through the Windows API, as
// Windows itself reads it before it starts the program: the manifest made into an
// activation context, then asked for the settings the release declares.
//
// Usage: manifest_report FILE
// Prints one line per fact: dpiAware=VALUE and dpiAwareness=VALUE (the resolution
// awareness, as Windows 7 to 10 1511 and Windows 10 1607 on read it), runLevel=NAME
// uiAccess=0|1, and supportedOS={GUID} for each version of Windows it names.
// Exits 1 with a line on stderr if FILE has no manifest that Windows accepts.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

// One setting of the manifest's windowsSettings, or "" when it has none.
std::string Setting(HANDLE context, const wchar_t* space, const wchar_t* name)
{
    wchar_t value[64] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context, space, name, value, sizeof value / sizeof value[0], &written))
        return "";
    return Narrow(value);
}

const char* RunLevelName(ACTCTX_REQUESTED_RUN_LEVEL level)
{
    switch (level) {
    case ACTCTX_RUN_LEVEL_UNSPECIFIED: return "unspecified";
    case ACTCTX_RUN_LEVEL_AS_INVOKER: return "asInvoker";
    case ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE: return "highestAvailable";
    case ACTCTX_RUN_LEVEL_REQUIRE_ADMIN: return "requireAdministrator";
    default: return "?";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: manifest_report FILE\n");
        return 2;
    }
    std::wstring path(MAX_PATH * 4, L'\0');
    path.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path.data(), static_cast<int>(path.size()))));
    // The manifest Windows reads for a program: resource 1 of type RT_MANIFEST.
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "manifest_report: %s has no manifest Windows accepts (error %lu)\n", argv[1],
                     GetLastError());
        return 1;
    }
    std::printf("dpiAware=%s\n", Setting(context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware").c_str());
    std::printf("dpiAwareness=%s\n",
                Setting(context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness").c_str());

    int status = 0;
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    if (QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written)) {
        std::printf("runLevel=%s uiAccess=%lu\n", RunLevelName(level.RunLevel), level.UiAccess);
    } else {
        std::fprintf(stderr, "manifest_report: %s: no run level (error %lu)\n", argv[1], GetLastError());
        status = 1;
    }

    // The list of versions: a count, then one element per version, each a GUID and a
    // type; Windows 10 adds the version tested to each, which pads the count to 8 bytes.
    struct Element10 {
        GUID id;
        ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
        ULONGLONG maxVersionTested;
    };
    struct List10 {
        DWORD count;
        Element10 elements[1];
    };
    std::vector<unsigned char> compatibility(4096);
    if (QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, compatibility.data(),
                     compatibility.size(), &written) &&
        written >= sizeof(DWORD)) {
        DWORD count = 0;
        std::memcpy(&count, compatibility.data(), sizeof count);
        std::size_t offset = sizeof(DWORD), stride = sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
        if (written == offsetof(List10, elements) + count * sizeof(Element10)) {
            offset = offsetof(List10, elements);
            stride = sizeof(Element10);
        } else if (written != offset + count * stride) {
            std::fprintf(stderr, "manifest_report: %s: a compatibility list of %lu bytes for %lu elements\n", argv[1],
                         static_cast<unsigned long>(written), count);
            count = 0;
            status = 1;
        }
        for (DWORD i = 0; i < count; ++i) {
            COMPATIBILITY_CONTEXT_ELEMENT e{};
            std::memcpy(&e, compatibility.data() + offset + i * stride, sizeof e);
            if (e.Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                continue;
            const GUID& g = e.Id;
            std::printf("supportedOS={%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", g.Data1, g.Data2, g.Data3,
                        g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        }
    } else {
        std::fprintf(stderr, "manifest_report: %s: no compatibility section (error %lu)\n", argv[1], GetLastError());
        status = 1;
    }
    ReleaseActCtx(context);
    return status;
}
