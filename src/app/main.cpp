// Placeholder until the main window exists: says so in a window of its own.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(" Kalvero\n\nThe main window is being built.");
    label.setWindowTitle(" Kalvero");
    label.setAlignment(Qt::AlignCenter);
    label.setMinimumSize(360, 160);
    label.show();
    return app.exec();
}
