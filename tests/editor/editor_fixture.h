// A small show for the cue-editing tests: an open show with the default header, a few
// cues, empty row clipboards, and message boxes recorded (WindowTest).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "show/show_records.h"
#include "window_test.h"

namespace kalvero::test {

class EditorTest : public WindowTest {
protected:
    void SetUp() override;

    // Replaces the show's cues by cues with these numbers (default cues).
    static void MakeShow(std::initializer_list<std::uint32_t> numbers);
    static CueRecord CueAt(int index);
};

template <typename T = QWidget>
T* Control(const QWidget* root, int id) {
    T* control = root->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

}  // namespace kalvero::test
