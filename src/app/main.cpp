// Kalvero: the show controller. Its one argument names a show file to open at start
// (with --backup before it, the run follows another Kalvero as its tracking backup);
// everything else is chosen in the main window.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/display_check.h"
#include "app/kalvero_app.h"
#include "app/quit_signals.h"
#include "app/toolkit_settings.h"

int main(int argc, char** argv) {
    // First, so that no settings file of the toolkit reaches the user's configuration.
    const kalvero::PrivateToolkitSettings toolkitSettings;
    const auto answer = [](kalvero::CommandLine read) {
        if (read == kalvero::CommandLine::Help) std::fputs(kalvero::kCommandLineUsage, stdout);
        if (read == kalvero::CommandLine::Usage) std::fputs(kalvero::kCommandLineUsage, stderr);
        return read == kalvero::CommandLine::Help ? 0 : 2;
    };
    std::optional<std::string> showPath;
    bool backup = false;
    // Help and usage errors are answered before the window system is reached, so they
    // work without a display.
    std::vector<char*> arguments = kalvero::WithoutToolkitOptions(argc, argv);
    const kalvero::CommandLine early =
        kalvero::ReadCommandLine(static_cast<int>(arguments.size()), arguments.data(), showPath);
    if (early != kalvero::CommandLine::Run) return answer(early);
    if (!kalvero::WindowSystemReachable(argc, argv)) {
        std::fputs(kalvero::kNoDisplayText, stderr);
        return 1;
    }
    // From here on SIGTERM, SIGINT and SIGHUP are a quit that the window carries out.
    kalvero::InstallQuitSignals();
    // Takes the toolkit's own options (-platform, -display, ...) out of argc and argv.
    QApplication application(argc, argv);
    const kalvero::CommandLine read = kalvero::ReadCommandLine(argc, argv, showPath, &backup);
    if (read != kalvero::CommandLine::Run) return answer(read);
    kalvero::CKalveroApp app;
    app.InitInstance(showPath, backup);
    return 0;
}
