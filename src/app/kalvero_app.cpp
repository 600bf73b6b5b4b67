#include "app/kalvero_app.h"

#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/held_keys.h"
#include "app/main_window.h"
#include "output/osc_output.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/help/help_html_help.h"

namespace kalvero {

CommandLine ReadCommandLine(int argc, char** argv, std::optional<std::string>& showPath) {
    showPath.reset();
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return CommandLine::Help;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            return CommandLine::Usage;
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() > 1) return CommandLine::Usage;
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

bool CKalveroApp::InitInstance(const std::optional<std::string>& showPath) {
    InstallFontSubstitutes();
    // A Space bar held down must reach the window as one press and one release.
    RequestDetectableAutoRepeat();
    if (!TheColorScheme().Create()) return false;
    if (!theCueTable.Allocate() || !theSpareCueTable.Allocate()) return false;
    theCueTable.Clear();
    SetShowHeaderDefaults(theShowHeader);
    // Without a manual the program runs on; help then shows nothing.
    StartHelp();
    // No socket of the port table is open before the OSC setup opens them.
    TheOscOutput().CloseAllForced();

    auto dialog = std::make_unique<CKalveroDlg>();
    // Once the window is up: its own loop runs the open, so a refusal is shown over it.
    if (showPath) {
        QTimer::singleShot(0, dialog.get(),
                           [window = dialog.get(), path = *showPath] { window->OpenShow(path); });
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
