// Kalvero: the show controller. No command line options; everything is chosen in
// the main window.
#include <QApplication>

#include "app/kalvero_app.h"
#include "app/toolkit_settings.h"

int main(int argc, char** argv) {
    // First, so that no settings file of the toolkit reaches the user's configuration.
    const kalvero::PrivateToolkitSettings toolkitSettings;
    QApplication application(argc, argv);
    kalvero::CKalveroApp app;
    app.InitInstance();
    return 0;
}
