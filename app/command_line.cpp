// SPDX-License-Identifier: MIT
// The answers to --help (on Windows /? too) and --version, and the one line for
// anything else.
#include "app/command_line.h"

#include <string_view>

namespace {

// Bad usage ends with status 2, as other command-line programs end it.
constexpr int kUsageStatus = 2;

#ifdef _WIN32
// Windows shows the help in a message box, which wraps each paragraph itself, and
// names the option Windows programs answer.
constexpr const char* kHelpOption = "/?";

std::string HelpText()
{
    return "Ostrevan " OSTREVAN_VERSION "\n"
           "\n"
           "A teal tile on a white square field whose opposite edges are joined: where the tile "
           "crosses an edge, the part beyond it shows at the opposite edge, so the whole tile is always on view.\n"
           "\n"
           "The arrow keys move the tile 5 pixels (the keypad's too, with Num Lock off). Each of Ctrl, "
           "Shift and Alt held with an arrow moves it 5 pixels more.\n"
           "\n"
           "To quit, close the window: its close button, or Alt+F4.\n"
           "\n"
           "ostrevan /? shows this help, ostrevan --version the version and the licence.\n";
}

bool AsksForHelp(std::string_view arg) { return arg == "/?" || arg == "-?" || arg == "-h" || arg == "--help"; }
// An option is written with a dash or, as Windows' own commands write them, a slash.
bool IsOption(std::string_view arg) { return arg.size() > 1 && (arg[0] == '-' || arg[0] == '/'); }
#else
constexpr const char* kHelpOption = "--help";

std::string HelpText()
{
    return "Usage: ostrevan [--help | --version]\n"
           "Moves a teal tile about a white square field whose opposite edges are joined:\n"
           "where the tile crosses an edge, the part beyond it shows at the opposite edge,\n"
           "so that the whole tile is always on view.\n"
           "\n"
           "Keys, in the window:\n"
           "  Left, Right, Up, Down   move the tile 5 pixels (the keypad's arrows too)\n"
           "  Ctrl, Shift, Alt        each held with an arrow moves it 5 pixels more\n"
           "Close the window to quit (Alt+F4 under most desktops).\n"
           "\n"
           "  --help      show this help and exit\n"
           "  --version   show the version and the licence and exit\n"
           "\n"
           "On Linux the window opens on the Wayland compositor that WAYLAND_DISPLAY names,\n"
           "else on the X server of DISPLAY.\n";
}

bool AsksForHelp(std::string_view arg) { return arg == "--help"; }
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }
#endif

std::string VersionText()
{
    return "ostrevan " OSTREVAN_VERSION "\n"
           "Copyright (c) " OSTREVAN_COPYRIGHT "\n"
           "Released under the MIT licence; it comes with no warranty.\n";
}

TCommandLineAnswer Refuse(const std::string& line)
{
    return {false, kUsageStatus, "ostrevan: " + line + "; try 'ostrevan " + kHelpOption + "'\n", true};
}

}  // namespace

TCommandLineAnswer AnswerCommandLine(const std::vector<std::string>& args)
{
    // Options are read in order, the first to decide wins; a word that is no option is
    // refused once the options have had their say, so "ostrevan x --help" still helps.
    std::string operand;
    bool optionsEnded = false;
    bool haveOperand = false;
    for (const std::string& word : args) {
        const std::string_view arg = word;
        if (!optionsEnded && AsksForHelp(arg))
            return {false, 0, HelpText(), false};
        if (!optionsEnded && arg == "--version")
            return {false, 0, VersionText(), false};
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && IsOption(arg))
            return Refuse("unrecognised option '" + std::string(arg) + "'");
        if (!haveOperand) {
            operand = arg;
            haveOperand = true;
        }
    }
    if (haveOperand)
        return Refuse("unexpected argument '" + operand + "'");
    return {};
}
