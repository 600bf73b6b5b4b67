// A small show for the cue-editing tests: the default header, a few cues, and a
// message box that records what it was asked instead of showing itself.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <vector>

#include "show/show_records.h"

namespace kalvero::test {

struct ShownMessage {
    QString text;
    unsigned type;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the show's cues by cues with these numbers (default cues).
    static void MakeShow(std::initializer_list<std::uint32_t> numbers);
    static CueRecord CueAt(int index);

    std::vector<ShownMessage> messages;
};

template <typename T = QWidget>
T* Control(const QWidget* root, int id) {
    T* control = root->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

}  // namespace kalvero::test
