// A help installation in a temporary folder (<folder>/Kalvero/Kalvero.qch), with
// programFilesFolder pointing at it and the help binding unbound, for each test.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>

#include "test_support.h"
#include "ui/color_scheme.h"
#include "ui/help/help_html_help.h"
#include "ui/help/help_location.h"
#include "window_test.h"

namespace kalvero::test {

// Shows window with its outer rectangle, frame included, at frame.
inline void ShowWithFrame(QWidget& window, const QRect& frame) {
    window.show();
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    window.setGeometry(frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                      inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}

class HelpInstallation : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        savedFolder_ = programFilesFolder;
        programFilesFolder = dir_.path();
        std::filesystem::create_directories(dir_.File("Kalvero"));
        StartHelp();
        TheColorScheme().Create();  // as start-up does
    }
    void TearDown() override {
        StopHelp();
        TheColorScheme().Create();  // as start-up does
        programFilesFolder = savedFolder_;
        WindowTest::TearDown();
    }

    std::string HelpFilePath() const { return dir_.File("Kalvero/Kalvero.qch"); }

    // Puts the manual the build made where the program looks for it.
    void InstallBuiltManual() const {
        std::filesystem::copy_file(KALVERO_BUILT_HELP_FILE, HelpFilePath(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    TempDir dir_;

private:
    std::string savedFolder_;
};

}  // namespace kalvero::test
