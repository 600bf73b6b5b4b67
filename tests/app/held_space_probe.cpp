// Run by window_manager_test on a display of its own: starts Kalvero as the program
// starts it, on a show of 30 cues, and holds the Space bar down with real key events
// (xdotool, through the X server's test extension) as long as an operator might.
// Without arguments: answers 0 when every hold fired exactly one cue, with AutoCue off
// and on, and the server sent one release per hold. With "--held-while-away": the bar
// goes down while a second window has the keyboard and is still held when Kalvero's
// window gets it back; answers 0 when that hold fired nothing and a fresh press
// afterwards fired one cue. With "--press-as-focus-arrives": the keyboard comes to
// Kalvero's window from a second one and the bar goes down at once, before the window
// has handled its activation; answers 0 when that press fired one cue. 1 otherwise,
// with what it found on stderr.
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include <memory>
#include "probe_wait.h"

#include "app/held_keys.h"
#include "app/kalvero_app.h"
#include "app/main_window.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "recording_midi_backend.h"
#include "show/cue_table.h"
#include "show/show_data.h"
#include "show/show_file.h"
#include "ui/message_box.h"
#include "ui/report_list.h"

namespace {

using namespace kalvero;

constexpr int kCues = 30;

using kalvero::probe::WaitFor;

// Counts the Space presses and releases that reach the focused widget: those of
// Kalvero's window, and the presses that reach any other window.
class SpaceCounter : public QObject {
public:
    explicit SpaceCounter(QWidget* window) : window_(window) {}
    int presses = 0;
    int releases = 0;
    int pressesElsewhere = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
            watched == QApplication::focusWidget() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            if (static_cast<QWidget*>(watched)->window() == window_) {
                ++(type == QEvent::KeyPress ? presses : releases);
            } else if (type == QEvent::KeyPress) {
                ++pressesElsewhere;
            }
        }
        return false;
    }

private:
    QWidget* window_;
};

// A show of kCues cues without auto-follow times, each sending one note-on whose first
// data byte is its number.
bool WriteProbeShow(const std::string& path) {
    CueTable table;
    if (!table.Allocate()) return false;
    for (std::uint32_t number = 1; number <= kCues; ++number) {
        CueRecord cue = MakeDefaultCue(number);
        cue.autoTime = 0;
        cue.midi[0].enabled = 1;
        cue.midi[0].message = 0x90;
        cue.midi[0].data1 = static_cast<std::uint8_t>(number);
        cue.midi[0].data2 = 100;
        table.Insert(cue);
    }
    ShowHeader header;
    SetShowHeaderDefaults(header);
    return WriteShowFile(path, header, table, true);
}

// Runs xdotool with these arguments while events go on being handled; true once it
// has ended well.
bool Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    if (!WaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Holds Space down for 1.5 s and lets it go; true once xdotool has ended well.
bool HoldSpace() {
    return Xdotool({"keydown", "space", "sleep", "1.5", "keyup", "space"});
}

// Gives the keyboard to a window and waits until it has it, and until done() holds.
// The window manager may still be starting when the window shows, and may refuse a
// request for the focus then: the window asks until it has it, and now and then the
// X server is asked directly, as a click on the window would.
bool Activate(
    QWidget* window, const std::function<bool()>& done = [] { return true; }) {
    int asked = 0;
    return WaitFor([&] {
        if (!window->isActiveWindow()) {
            window->activateWindow();
            if (++asked % 25 == 0) {
                QProcess::execute(QStringLiteral("/usr/bin/xdotool"),
                                  {QStringLiteral("windowfocus"), QString::number(window->winId())});
            }
        }
        return window->isActiveWindow() && done();
    });
}

// The note-on of the cue numbered `number` (each cue's first data byte is its number).
bool IsCue(const std::vector<std::uint8_t>& message, int number) {
    return message.size() == 3 && message[1] == number;
}

// The bar goes down while a second window has the keyboard (its presses go there) and
// stays down while Kalvero's window gets the keyboard back and receives its repeats for
// 1.5 s: none of them is GO. Once the bar has come up, a fresh press is GO at once.
int DriveHeldWhileAway(CKalveroDlg* window, RecordingMidiBackend* midi, SpaceCounter& counter) {
    // AutoCue off: GO fires the selected cue, the first, and stays on it.
    auto* autoCue = window->findChild<QCheckBox*>(QStringLiteral("1018"));
    if (autoCue->isChecked()) autoCue->click();
    QDialog other(window);
    other.setWindowTitle(QStringLiteral("Another window"));
    auto* entry = new QLineEdit(&other);
    entry->setMinimumWidth(200);
    other.show();
    if (!Activate(&other, [&] { return QApplication::focusWidget() == entry; })) {
        std::fprintf(stderr, "the second window never became active\n");
        return 1;
    }
    const std::size_t fired = midi->Messages().size();
    if (!Xdotool({"keydown", "space"}) || !WaitFor([&] { return counter.pressesElsewhere > 0; })) {
        std::fprintf(stderr, "the bar's press never reached the second window\n");
        Xdotool({"keyup", "space"});
        return 1;
    }
    const int presses = counter.presses;
    const int releases = counter.releases;
    bool held = Activate(window);
    // Held for 1.5 s from here, and at least until the window has had repeats.
    QDeadlineTimer hold(1500);
    held = held && WaitFor([&] { return hold.hasExpired() && counter.presses - presses >= 3; }, 20000);
    const bool released = Xdotool({"keyup", "space"});
    if (!held || !released) {
        std::fprintf(stderr, "the window never had the held bar's repeats (active %d, %d presses)\n",
                     int(window->isActiveWindow()), counter.presses - presses);
        return 1;
    }
    // The release, and anything the hold may still have queued, is handled.
    WaitFor([&] { return counter.releases > releases; }, 3000);
    WaitFor([] { return false; }, 300);
    int failures = 0;
    const std::size_t firedHeld = midi->Messages().size() - fired;
    std::fprintf(stderr, "held while away: %zu cue(s) fired, %d presses, %d releases in Kalvero's window\n",
                 firedHeld, counter.presses - presses, counter.releases - releases);
    if (firedHeld != 0) {
        std::fprintf(stderr, "  expected no cue\n");
        ++failures;
    }
    if (counter.releases - releases != 1) {
        std::fprintf(stderr, "  expected one release\n");
        ++failures;
    }

    // A fresh press fires the selected cue, still the first.
    const std::size_t before = midi->Messages().size();
    const int releasesBefore = counter.releases;
    if (!Xdotool({"key", "space"})) {
        std::fprintf(stderr, "xdotool failed\n");
        return 1;
    }
    WaitFor([&] { return counter.releases > releasesBefore && midi->Messages().size() > before; }, 3000);
    WaitFor([] { return false; }, 300);
    const auto messages = midi->Messages();
    std::fprintf(stderr, "fresh press: %zu cue(s) fired\n", messages.size() - before);
    if (messages.size() - before != 1 || !IsCue(messages.back(), 1)) {
        std::fprintf(stderr, "  expected cue 1 alone\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// The keyboard goes from a second window to Kalvero's and the bar goes down right
// after, as an operator who clicks the window and presses Space at once does: the
// press came after the keyboard and is GO, however late the window handles its
// activation. This thread is held up until both have reached the X server, so the
// window learns of its activation only when the bar is already down.
int DrivePressAsFocusArrives(CKalveroDlg* window, RecordingMidiBackend* midi, SpaceCounter& counter) {
    auto* autoCue = window->findChild<QCheckBox*>(QStringLiteral("1018"));
    if (autoCue->isChecked()) autoCue->click();
    QDialog other(window);
    other.setWindowTitle(QStringLiteral("Another window"));
    auto* entry = new QLineEdit(&other);
    entry->setMinimumWidth(200);
    other.show();
    if (!Activate(&other, [&] { return QApplication::focusWidget() == entry; })) {
        std::fprintf(stderr, "the second window never became active\n");
        return 1;
    }
    const std::size_t before = midi->Messages().size();
    const int presses = counter.presses;
    const int releases = counter.releases;
    const int focused = QProcess::execute(
        QStringLiteral("/usr/bin/xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId()),
         QStringLiteral("keydown"), QStringLiteral("space")});
    const bool reached =
        focused == 0 && WaitFor([&] { return window->isActiveWindow() && counter.presses > presses; });
    const bool released = Xdotool({"keyup", "space"});
    if (!reached || !released) {
        std::fprintf(stderr, "the press never reached Kalvero's window (active %d, %d presses)\n",
                     int(window->isActiveWindow()), counter.presses - presses);
        return 1;
    }
    WaitFor([&] { return counter.releases > releases; }, 3000);
    WaitFor([] { return false; }, 300);
    const auto messages = midi->Messages();
    std::fprintf(stderr, "press as the keyboard arrives: %zu cue(s) fired\n", messages.size() - before);
    if (messages.size() - before != 1 || !IsCue(messages.back(), 1)) {
        std::fprintf(stderr, "  expected cue 1 alone\n");
        return 1;
    }
    return 0;
}

int Drive(CKalveroDlg* window, RecordingMidiBackend* midi, const char* mode) {
    if (!Activate(window, [&] { return window->cueList()->RowCount() == kCues; })) {
        std::fprintf(stderr, "the window never became active with its show (active %d, %d rows)\n",
                     int(window->isActiveWindow()), window->cueList()->RowCount());
        return 1;
    }
    SpaceCounter counter(window);
    qApp->installEventFilter(&counter);
    if (mode != nullptr) {
        const int result = std::strcmp(mode, "--held-while-away") == 0
                               ? DriveHeldWhileAway(window, midi, counter)
                           : std::strcmp(mode, "--press-as-focus-arrives") == 0
                               ? DrivePressAsFocusArrives(window, midi, counter)
                               : 1;
        qApp->removeEventFilter(&counter);
        return result;
    }
    struct Hold {
        bool autoCue;
        std::uint8_t fires;  // the cue the hold must fire
    };
    // AutoCue off fires the selected cue and stays on it; on, it moves to the next.
    const Hold holds[] = {{false, 1}, {false, 1}, {true, 1}, {true, 2}};
    std::size_t fired = 0;
    int failures = 0;
    for (const Hold& hold : holds) {
        auto* box = window->findChild<QCheckBox*>(QStringLiteral("1018"));
        if (box->isChecked() != hold.autoCue) box->click();
        const int presses = counter.presses;
        const int releases = counter.releases;
        if (!HoldSpace()) {
            std::fprintf(stderr, "xdotool failed\n");
            return 1;
        }
        // The release, and anything the hold may still have queued, is handled.
        WaitFor([&] { return counter.releases > releases; }, 3000);
        WaitFor([] { return false; }, 300);
        const auto messages = midi->Messages();
        const std::size_t firedNow = messages.size() - fired;
        const int pressesNow = counter.presses - presses;
        const int releasesNow = counter.releases - releases;
        std::fprintf(stderr, "AutoCue %s: %zu cue(s) fired, %d presses, %d releases\n",
                     hold.autoCue ? "on" : "off", firedNow, pressesNow, releasesNow);
        if (firedNow != 1 || !IsCue(messages.back(), hold.fires)) {
            std::fprintf(stderr, "  expected cue %d alone\n", hold.fires);
            ++failures;
        }
        // The key was really held (the server repeated it) and came up once.
        if (pressesNow < 2 || releasesNow != 1) {
            std::fprintf(stderr, "  expected repeated presses and one release\n");
            ++failures;
        }
        fired = messages.size();
    }
    qApp->removeEventFilter(&counter);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : nullptr;
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("held.kvo")).toStdString();
    if (!folder.isValid() || !WriteProbeShow(path)) {
        std::fprintf(stderr, "the show could not be written\n");
        return 1;
    }
    auto backend =
        std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Probe"}});
    RecordingMidiBackend* midi = backend.get();
    TheLiveOutputs().SetMidiBackend(std::move(backend));
    TheLiveOutputs().OpenMidi(0);
    // Every question is answered Yes, the last one being the quit question.
    SetMessageBoxAnswerer([](QWidget*, const QString& text, unsigned) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return IDYES;
    });

    int result = 1;
    QTimer::singleShot(0, [&] {
        CKalveroDlg* window = nullptr;
        if (!WaitFor([&] {
                return (window = qobject_cast<CKalveroDlg*>(QApplication::activeModalWidget())) != nullptr;
            })) {
            std::fprintf(stderr, "no main window\n");
            QApplication::exit(1);
            return;
        }
        result = Drive(window, midi, mode);
        window->close();
    });
    CKalveroApp kalvero;
    if (!kalvero.InitInstance(path)) return 1;
    return result;
}
