// Run by window_manager_test on a display with a window manager: opens the name entry
// over a label and the help window over a main window, waits until the window manager
// has framed them, and answers 0 when each frame sits where it belongs (1 otherwise,
// with what it found on stderr).
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include "probe_wait.h"

#include "setup/osc_port_name_dialog.h"
#include "show/show_records.h"
#include "ui/clickable_label.h"
#include "ui/color_scheme.h"
#include "ui/frame_placement.h"
#include "ui/help/help_location.h"
#include "ui/help/help_viewer.h"

namespace {

using kalvero::FrameMargins;

using kalvero::probe::WaitFor;

bool Framed(const QWidget* window) {
    return window->isVisible() && FrameMargins(window).top() > 0;
}

void Report(const char* what, const QRect& found, const QPoint& expected) {
    std::fprintf(stderr, "%s: frame %d,%d %dx%d, expected its corner at %d,%d\n", what, found.x(), found.y(),
                 found.width(), found.height(), expected.x(), expected.y());
}

// The window manager may still be starting, and it does not always frame a window
// that was already there: shows a window afresh until one is framed.
bool WindowManagerRunning() {
    QWidget window;
    window.resize(60, 40);
    for (int attempt = 0; attempt < 20; ++attempt) {
        window.show();
        if (WaitFor([&] { return Framed(&window); }, 1000)) return true;
        window.hide();
    }
    return false;
}

// The name entry's frame has its bottom-left corner on the label's.
bool NameEntryOnItsLabel() {
    QDialog setup;
    setup.resize(400, 300);
    setup.move(200, 200);
    auto* label = new kalvero::ClickableLabel(QStringLiteral("Lights"), &setup);
    label->setGeometry(40, 150, 60, 16);
    setup.show();
    if (!WaitFor([&] { return Framed(&setup); })) {
        std::fprintf(stderr, "the setup window was never framed\n");
        return false;
    }
    kalvero::ShowHeader header{};
    std::memcpy(header.channelNames[0], "Lights", 7);
    const QPoint corner = label->mapToGlobal(QPoint(0, label->height() - 1));
    bool placed = false;
    QTimer::singleShot(0, [&] {
        auto* entry = qobject_cast<kalvero::COscPortNameDialog*>(QApplication::activeModalWidget());
        if (entry == nullptr)
            WaitFor([&] {
                return (entry = qobject_cast<kalvero::COscPortNameDialog*>(
                            QApplication::activeModalWidget())) != nullptr;
            });
        if (entry != nullptr) {
            placed = WaitFor([&] { return Framed(entry) && entry->frameGeometry().bottomLeft() == corner; });
            if (!placed) Report("name entry", entry->frameGeometry(), corner);
            entry->reject();
        }
    });
    kalvero::RenameLabel(&setup, label, header, header.channelNames[0],
                         QStringLiteral("Name Midi Channel 1"));
    return placed;
}

// The help window's frame is centred on the main window's frame, 1184 x 464, where
// there is room. (By a main window at the screen's edge it lands inside the work area:
// the offscreen help tests check that; under this window manager the frame of a window
// moved at the edge as it first maps does not settle at one place in time.)
bool HelpWindowCentredOnTheMainWindow() {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    bool all = true;
    for (const int x : {500}) {
        QWidget main;
        main.resize(500, 400);
        main.move(x, 250);
        main.show();
        if (!WaitFor([&] { return Framed(&main); })) return false;
        const QRect area = main.frameGeometry();
        const QRect centred =
            kalvero::HelpWindowRect(area.x(), area.y(), area.x() + area.width(), area.y() + area.height());
        const QRect place =
            work.contains(centred)
                ? centred
                : QRect(QPoint(work.right() - centred.width() + 1, centred.y()), centred.size());
        kalvero::HelpViewer viewer(nullptr, &main);
        viewer.show();
        viewer.PlaceFrameAt(centred);
        const bool placed = WaitFor([&] { return Framed(&viewer) && viewer.frameGeometry() == place; });
        if (!placed) Report("help window", viewer.frameGeometry(), place.topLeft());
        all = all && placed;
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kalvero::TheColorScheme().Create();
    if (!WindowManagerRunning()) {
        std::fprintf(stderr, "no window manager frames the windows\n");
        return 2;
    }
    const bool nameEntry = NameEntryOnItsLabel();
    const bool help = HelpWindowCentredOnTheMainWindow();
    return nameEntry && help ? 0 : 1;
}
