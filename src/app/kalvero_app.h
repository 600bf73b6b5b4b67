// The application object: prepares what lives for the whole run, runs the main
// window modally, then releases everything again in its own order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalvero {

// What the command line asks for, once the toolkit has taken out the options it knows.
enum class CommandLine {
    Run,    // start; showPath holds the show file to open, if one was named
    Help,   // -h or --help: the usage line on standard output, nothing started
    Usage,  // more than one file, or an option the program does not know
};

// Reads the command line: none, or one show file made absolute against the current
// folder (as the file chooser names a file). "--" ends the options, so a file whose
// name starts with "-" can be named after it. "--backup", which needs a file, makes
// the run a tracking backup (backup, when given, says whether it was there).
CommandLine ReadCommandLine(int argc, char** argv, std::optional<std::string>& showPath,
                            bool* backup = nullptr);

// The arguments (argv[0] first) without the options the toolkit takes out when it
// starts: its options with a value (-platform NAME, -display NAME, -style NAME, ...)
// with that value, its switches (-reverse, -sync, ...) and its "-name=value" forms, each
// with one or two dashes. Lets the command line be read, and usage or help answered,
// before the window system is reached.
std::vector<char*> WithoutToolkitOptions(int argc, char** argv);

inline constexpr char kCommandLineUsage[] = "usage: Kalvero [FILE]\n       Kalvero --backup FILE\n";

class CKalveroApp {
public:
    // Runs the whole program; false when start-up failed (no window was shown). With a
    // show file, the window opens it as soon as it runs, as Open Show does.
    // A backup run follows the primary that plays the same show on the show network.
    bool InitInstance(const std::optional<std::string>& showPath = std::nullopt, bool backup = false);
};

}  // namespace kalvero
