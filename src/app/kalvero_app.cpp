#include "app/kalvero_app.h"

#include <memory>

#include "app/main_window.h"
#include "output/osc_output.h"
#include "show/show_data.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/help/help_html_help.h"

namespace kalvero {

bool CKalveroApp::InitInstance() {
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
