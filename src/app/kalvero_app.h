// The application object: prepares what lives for the whole run, runs the main
// window modally, then releases everything again in its own order.
#pragma once

#include <optional>
#include <string>

namespace kalvero {

// The show file named on the command line, once the toolkit has taken out the
// options it knows: none, or the one argument made absolute against the current
// folder (as the file chooser names a file). False for more than one argument.
bool ShowFileFromCommandLine(int argc, char** argv, std::optional<std::string>& showPath);

inline constexpr char kCommandLineUsage[] = "usage: Kalvero [FILE]\n";

class CKalveroApp {
public:
    // Runs the whole program; false when start-up failed (no window was shown). With a
    // show file, the window opens it as soon as it runs, as Open Show does.
    bool InitInstance(const std::optional<std::string>& showPath = std::nullopt);
};

}  // namespace kalvero
