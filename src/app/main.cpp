// Kalvero: the show controller. No command line options; everything is chosen in
// the main window.
#include <QApplication>

#include "app/kalvero_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kalvero::CKalveroApp app;
    app.InitInstance();
    return 0;
}
