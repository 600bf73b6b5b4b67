#include "app/kalvero_app.h"

#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "output/osc_output.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/help/help_html_help.h"

namespace kalvero {

bool ShowFileFromCommandLine(int argc, char** argv, std::optional<std::string>& showPath) {
    showPath.reset();
    if (argc > 2) return false;
    if (argc < 2) return true;
    std::string path = argv[1];
    if (path.empty() || path[0] != '/') {
        // The bytes of the name as given, behind the current folder's: nothing is resolved.
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).native();
        if (!error) path = (folder == "/" ? "" : folder) + "/" + path;
    }
    showPath = std::move(path);
    return true;
}

bool CKalveroApp::InitInstance(const std::optional<std::string>& showPath) {
    InstallFontSubstitutes();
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
