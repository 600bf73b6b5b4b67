#include "app/kalvero_app.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "app/held_keys.h"
#include "app/main_window.h"
#include "app/quit_signals.h"
#include "output/live_outputs.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/help/help_html_help.h"

namespace kalvero {

CommandLine ReadCommandLine(int argc, char** argv, std::optional<std::string>& showPath, bool* backup) {
    showPath.reset();
    if (backup != nullptr) *backup = false;
    std::vector<std::string> files;
    bool options = true;
    bool asBackup = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return CommandLine::Help;
        } else if (options && argument == "--backup") {
            asBackup = true;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            return CommandLine::Usage;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() > 1) return CommandLine::Usage;
    // A backup follows the show it is given; without one it has nothing to follow.
    if (asBackup && files.empty()) return CommandLine::Usage;
    if (backup != nullptr) *backup = asBackup;
    if (files.empty()) return CommandLine::Run;
    std::string path = files.front();
    if (path.empty() || path[0] != '/') {
        // The bytes of the name as given, behind the current folder's: nothing is resolved.
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).native();
        if (!error) path = (folder == "/" ? "" : folder) + "/" + path;
    }
    showPath = std::move(path);
    return CommandLine::Run;
}

std::vector<char*> WithoutToolkitOptions(int argc, char** argv) {
    // The toolkit's options that take the next argument as their value, and those that
    // stand alone, as the application, its platform layer and the X11 plug-in read them.
    static constexpr std::string_view kWithValue[] = {
        "platform",
        "platformpluginpath",
        "platformtheme",
        "plugin",
        "qwindowgeometry",
        "geometry",
        "qwindowtitle",
        "title",
        "qwindowicon",
        "icon",
        "session",
        "style",
        "stylesheet",
        "display",
        "name",
        "visual",
    };
    static constexpr std::string_view kSwitches[] = {"reverse",     "widgetcount", "sync",
                                                     "testability", "nograb",      "dograb"};
    static constexpr std::string_view kWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};
    std::vector<char*> kept;
    if (argc > 0) kept.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::string_view name = argument;
        if (name.starts_with("--"))
            name.remove_prefix(2);
        else if (name.starts_with("-"))
            name.remove_prefix(1);
        else {
            kept.push_back(argv[i]);
            continue;
        }
        const auto is = [&](const auto& list) {
            return std::any_of(std::begin(list), std::end(list),
                               [&](std::string_view n) { return n == name; });
        };
        const bool withEquals =
            std::any_of(std::begin(kWithEquals), std::end(kWithEquals),
                        [&](std::string_view prefix) { return name.starts_with(prefix); });
        if (is(kWithValue) && i + 1 < argc) {
            ++i;  // the value goes with the option
        } else if (!is(kSwitches) && !withEquals) {
            kept.push_back(argv[i]);
        }
    }
    return kept;
}

bool CKalveroApp::InitInstance(const std::optional<std::string>& showPath, bool backup) {
    InstallFontSubstitutes();
    // A Space bar held down must reach the window as one press and one release.
    RequestDetectableAutoRepeat();
    if (!TheColorScheme().Create()) return false;
    // The spare table is obtained only while a show file is read into it.
    if (!theCueTable.Allocate()) return false;
    theCueTable.Clear();
    SetShowHeaderDefaults(theShowHeader);
    // Without a manual the program runs on; help then shows nothing.
    StartHelp();
    // No socket of the port table is open before the OSC setup opens them.
    TheLiveOutputs().CloseNetwork();

    auto dialog = std::make_unique<CKalveroDlg>();
    if (backup) dialog->RunAsBackup();
    // A quit signal ends the session through the window: its outputs close as at its
    // own end, and a modified show is kept as a recovery copy.
    QuitSignalWatcher quitSignals;
    QObject::connect(&quitSignals, &QuitSignalWatcher::quitRequested, dialog.get(),
                     [window = dialog.get()] { window->EndSession(); });
    // Once the window is up: its own loop runs the open, so a refusal is shown over it.
    // Without a show to open, a show that a session left modified is offered back.
    if (showPath) {
        QTimer::singleShot(0, dialog.get(),
                           [window = dialog.get(), path = *showPath] { window->OpenShow(path); });
    } else {
        QTimer::singleShot(0, dialog.get(), [window = dialog.get()] { window->OfferRecoveredShow(); });
    }
    dialog->DoModal();

    StopHelp();
    // Shut-down, in its own order; the window has already closed the outputs and
    // stopped its indicators.
    theSpareCueTable.Release();
    theCueTable.Release();
    TheColorScheme().Release();
    dialog.reset();
    return true;
}

}  // namespace kalvero
