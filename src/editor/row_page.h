// What the MIDI and OSC slot pages share: a child dialog with eight department rows,
// each with an Enabled box and Copy / Paste buttons, plus Copy All and Paste All.
// Enter and Escape typed inside a page close nothing.
#pragma once

#include <QPushButton>
#include <array>

#include "ui/dialog.h"

class QCheckBox;
class QComboBox;
class QTimer;

namespace kalvero {

inline constexpr int kPageRows = 8;

// Control ids of the row controls, rows 1..8 (row 5 breaks the pattern).
inline constexpr std::array<int, kPageRows> kEnabledIds{1009, 1023, 1030, 1037, 1013, 1041, 1048, 1055};
inline constexpr std::array<int, kPageRows> kListIds{1005, 1019, 1026, 1033, 1014, 1042, 1049, 1056};
inline constexpr std::array<int, kPageRows> kMessageIds{1006, 1020, 1027, 1034, 1015, 1043, 1050, 1057};
inline constexpr std::array<int, kPageRows> kData1Ids{1007, 1021, 1028, 1035, 1016, 1044, 1051, 1058};
inline constexpr std::array<int, kPageRows> kData2Ids{1008, 1022, 1029, 1036, 1017, 1045, 1052, 1059};
inline constexpr std::array<int, kPageRows> kCopyIds{1010, 1024, 1031, 1038, 1018, 1046, 1053, 1060};
inline constexpr std::array<int, kPageRows> kPasteIds{1011, 1025, 1032, 1039, 1040, 1047, 1054, 1061};
inline constexpr int kCopyAllId = 1062;
inline constexpr int kPasteAllId = 1063;

// Tooltip delay of the row lists; they stay up for ten times as long.
inline constexpr int kToolTipDelayMs = 150;

// Size of both page templates in dialog units (the editor's frame 1074).
inline constexpr int kPageWidth = 302;
inline constexpr int kPageHeight = 140;

// A push button whose text wraps onto several lines when it is too wide.
class MultiLineButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Made a child window of the editor by Create, which runs OnInitDialog: the page's
// part builds the controls, the subclass's part fills them.
class CRowPage : public CDialog {
    Q_OBJECT
public:
    // OK and Cancel of a page do nothing, so Enter and Escape never close it.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    CRowPage();

    // Builds the page's controls; subclasses run it first.
    bool OnInitDialog() override;

    // Registers a row list as a tool of the page's tooltip: its tooltip text shows
    // 150 ms after the pointer comes to rest on it and stays for ten times as long.
    void AddTool(QWidget* tool);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Top of row (0..7) in dialog units.
    static int RowY(int row) { return 26 + 14 * row; }
    // A column heading above the rows.
    void AddHeading(const QString& text, int x, int width);
    // A drop-down list of a row, about five entries long, the room the template gives it.
    QComboBox* AddRowList(int id, int x, int row, int width);

    // The column headings and the row controls between the Enabled box and Copy.
    virtual void BuildHeadings() = 0;
    virtual void BuildRow(int row) = 0;
    virtual void OnEnabled(int row) = 0;
    virtual void OnCopy(int row) = 0;
    virtual void OnPaste(int row) = 0;
    void OnCopyAll();
    void OnPasteAll();

    std::array<QCheckBox*, kPageRows> enabledBoxes_{};
    std::array<QPushButton*, kPageRows> copyButtons_{};
    std::array<QPushButton*, kPageRows> pasteButtons_{};
    QPushButton* copyAll_ = nullptr;
    QPushButton* pasteAll_ = nullptr;

private:
    void ShowToolTip();

    QTimer* toolTipTimer_ = nullptr;
    QWidget* toolUnderMouse_ = nullptr;
};

}  // namespace kalvero
