// A real main window under the offscreen platform, with scripted message box answers
// (WindowTest), scripted file choices and a recording MIDI device.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cue_list_model.h"
#include "app/file_chooser.h"
#include "app/kalvero_app.h"
#include "app/main_window.h"
#include "manual_engine_clock.h"
#include "note_cue.h"
#include "output/live_outputs.h"
#include "output/midi_output.h"
#include "output/osc_output.h"
#include "recording_midi_backend.h"
#include "show/show_data.h"
#include "show/show_file.h"
#include "show/text_codec.h"
#include "test_support.h"
#include "ui/bitmaps.h"
#include "ui/color_scheme.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"
#include "ui/report_list.h"
#include "window_test.h"

namespace kalvero::test {

class AppTest : public WindowTest {
protected:
    // Allocated once for the suite; SetUp only clears the table, so each test starts with it
    // empty.
    static void SetUpTestSuite() { theSpareCueTable.Allocate(); }

    void SetUp() override {
        WindowTest::SetUp();
        theSpareCueTable.Clear();
        SetFileChooser([this](QWidget*, const FileDialogSettings& settings, QString& path) {
            chooserCalls.push_back(settings);
            if (choices.empty()) return false;
            path = choices.front();
            choices.pop_front();
            return !path.isEmpty();
        });
        auto backend =
            std::make_unique<RecordingMidiBackend>(std::vector<RecordingMidiBackend::Device>{{"Test Out"}});
        midi = backend.get();
        TheLiveOutputs().SetMidiBackend(std::move(backend));
        TheLiveOutputs().OpenMidi(0);
    }

    void TearDown() override {
        dlg.reset();
        TheLiveOutputs().CloseMidi();
        SetFileChooser({});
        WindowTest::TearDown();
    }

    CKalveroDlg& OpenWindow() {
        dlg = std::make_unique<CKalveroDlg>();
        if (testClock) {
            dlg->engine().SetClock(testClock.get());
            testClock->Attach(&dlg->engine());
        }
        dlg->InitDialog();
        dlg->show();
        dlg->activateWindow();
        QApplication::setActiveWindow(dlg.get());
        QApplication::processEvents();
        return *dlg;
    }

    // Before OpenWindow: the window's cue engine runs on a clock that only Advance moves.
    void UseTestClock() { testClock = std::make_unique<ManualEngineClock>(); }
    // Moves the test clock on in steps of 50 ms, and lets the window show what the
    // engine did.
    void Advance(int milliseconds) {
        testClock->AdvanceInSteps(std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(50));
        Settle();
    }
    // Lets the engine deal with what it was asked, then the window show it.
    void Settle() {
        if (dlg && !dlg->hasEnded()) dlg->engine().WaitIdle();
        QApplication::processEvents();
    }

    // Writes a show file with the given cues in the test's folder and returns its path;
    // setUp changes the default header first.
    std::string WriteShow(const std::string& name, const std::vector<CueRecord>& cues,
                          const std::function<void(ShowHeader&)>& setUp = {}) {
        return WriteShowAt(dir.File(name), cues, setUp);
    }
    // The same at any path.
    static std::string WriteShowAt(const std::string& path, const std::vector<CueRecord>& cues,
                                   const std::function<void(ShowHeader&)>& setUp = {}) {
        CueTable table;
        table.Allocate();
        for (const CueRecord& cue : cues) table.Insert(cue);
        ShowHeader header;
        SetShowHeaderDefaults(header);
        // Runs after the defaults, so whatever it sets is what gets written.
        if (setUp) setUp(header);
        EXPECT_TRUE(WriteShowFile(path, header, table, true));
        return path;
    }

    // Opens a show file through the window's Open Show button.
    void OpenShow(const std::string& path) {
        // Appended at the end: a choice still waiting from before would be taken by this click
        // instead.
        choices.push_back(QString::fromStdString(path));
        Click(1002);
    }

    // Controls are found by object name, which is the id in decimal. The result is null when no
    // child has that name or it is not a T.
    template <typename T = QWidget>
    T* Control(int id) {
        return dlg->findChild<T*>(QString::number(id));
    }

    void Click(int id) {
        auto* button = Control<QAbstractButton>(id);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The picture control id shows the picture of resource.
    bool Shows(int id, int resource) {
        auto* label = Control<QLabel>(id);
        if (label == nullptr) return false;
        // Compares the pixels, so two separately loaded copies of one picture count as equal.
        return label->pixmap().toImage() == LoadBitmap(resource).toImage();
    }

    std::vector<std::vector<std::uint8_t>> MidiMessages() const { return midi->Messages(); }
    int MidiCloses() const {
        int closes = 0;
        for (const auto& event : midi->events())
            closes += event.kind == RecordingMidiBackend::EventKind::Close;
        return closes;
    }

    // Lists the notes in the order sent, which are the cue numbers for cues made by NoteCue. Only
    // note-ons on channel 0 count, since the status byte must be exactly 0x90.
    std::vector<int> FiredNumbers() const {
        std::vector<int> numbers;
        for (const auto& bytes : midi->Messages()) {
            if (bytes.size() == 3 && bytes[0] == 0x90) numbers.push_back(bytes[1]);
        }
        return numbers;
    }

    QString Cell(int row, int column) { return dlg->cueListModel()->CellText(row, column); }
    int Selected() { return dlg->cueList()->SelectedRow(); }
    // Asks the window for its own focus widget, which does not depend on the window being the
    // active one.
    bool ListHasFocus() { return dlg->focusWidget() == dlg->cueList(); }

    TempDir dir;
    std::unique_ptr<ManualEngineClock> testClock;  // declared before dlg: it outlives the window
    std::unique_ptr<CKalveroDlg> dlg;
    std::deque<QString> choices;
    std::vector<FileDialogSettings> chooserCalls;
    RecordingMidiBackend* midi = nullptr;  // owned by the process-wide MIDI output
};

}  // namespace kalvero::test
