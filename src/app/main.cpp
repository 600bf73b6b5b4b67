// Kalvero: the show controller. Its one argument names a show file to open at start;
// everything else is chosen in the main window.
#include <QApplication>
#include <cstdio>

#include "app/kalvero_app.h"
#include "app/toolkit_settings.h"

int main(int argc, char** argv) {
    // First, so that no settings file of the toolkit reaches the user's configuration.
    const kalvero::PrivateToolkitSettings toolkitSettings;
    // Takes the toolkit's own options (-platform, -display, ...) out of argc and argv.
    QApplication application(argc, argv);
    std::optional<std::string> showPath;
    switch (kalvero::ReadCommandLine(argc, argv, showPath)) {
        case kalvero::CommandLine::Run: break;
        case kalvero::CommandLine::Help: std::fputs(kalvero::kCommandLineUsage, stdout); return 0;
        case kalvero::CommandLine::Usage: std::fputs(kalvero::kCommandLineUsage, stderr); return 2;
    }
    kalvero::CKalveroApp app;
    app.InitInstance(showPath);
    return 0;
}
