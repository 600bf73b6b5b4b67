/*
 * Turns a cue record into the controls of a modal editor and back. Opening copies the record at
 * cueIndex into the global EditedCue, from which the name, the time and both slot pages are
 * filled. OK gathers the controls into EditedCue again, check by check, and replaces the table's
 * record under theShowLock. Cancel or a failed check leaves the table as it was. The free
 * functions convert the auto time between tenths of a second and text, with '.' as the decimal
 * point in any locale.
 */
#include "editor/edit_cue_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "editor/dialog_text.h"
#include "show/show_data.h"
#include "show/text_codec.h"
#include "ui/color_scheme.h"
#include "ui/message_box.h"
#include "ui/toggle_button.h"

namespace kalvero {

// One global copy, shared with both slot pages: two editors open at once would overwrite each
// other's cue.
CueRecord EditedCue{};

namespace {

// Room for "120.0", the largest accepted time with its decimal. Longer text is cut, not refused:
// "120.05" reads as 120.0.
constexpr std::size_t kAutoTimeChars = 5;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the decimal number at the start of text the way strtod reads one, but only
// in its plain form (leading blanks, sign, digits, fraction, exponent) and without
// regard to the locale: no hexadecimal, no "inf" or "nan". No number reads 0.
double ReadDecimalPrefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The number is handed to from_chars from here, past blanks and sign, because from_chars
    // accepts neither leading blanks nor a '+'.
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // At least one digit on either side of the point is needed: ".5" and "5." are numbers, "." and
    // "-" read 0.
    if (digits == 0) return 0.0;
    // An exponent counts only when a digit follows it, so "2e" and "2e+" both read 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    // from_chars leaves value untouched when the number is out of range, so that case has to set
    // it below.
    double value = 0.0;
    const auto result =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double: infinity; too small: zero, as strtod gives.
        const bool huge = [&] {
            const std::size_t e = std::string_view(text.data() + start, i - start).find_first_of("eE");
            return e == std::string_view::npos || text[start + e + 1] != '-';
        }();
        value = huge ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

// "%.1f" of a single-precision value, independent of the locale.
std::string FormatOneDecimal(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

}  // namespace

QString AutoTimeText(std::uint32_t tenths) {
    if (tenths == 0) return QString();
    const float seconds = static_cast<float>(tenths) / 10.0f;
    std::string text = FormatOneDecimal(seconds);
    // One decimal is always written, so a final '0' means ".0" and both characters go: 1200 gives
    // "120.0", then "120", while 25 stays "2.5".
    if (!text.empty() && text.back() == '0') text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int ReadAutoTimeText(const QString& text) {
    const std::string firstChars = ControlTextBytes(text, kAutoTimeChars);
    const float value = static_cast<float>(ReadDecimalPrefix(firstChars));
    // A number too large for single precision has no tenths to round to.
    if (std::isinf(value)) return value > 0 ? INT_MAX : INT_MIN;
    // Infinity must be gone by here: it would be written as "inf", which reads back as 0 and would
    // pass as a valid time. Halfway cases follow the binary value: "0.25" becomes "0.2", so 2
    // tenths.
    const float rounded = static_cast<float>(ReadDecimalPrefix(FormatOneDecimal(value)));
    const float tenths = rounded * 10.0f;
    // The bound is 2^31, which a float holds exactly, unlike INT_MAX. Converting a float outside
    // the int range is undefined, so both ends are caught before the cast.
    if (!(tenths < 2147483648.0f)) return INT_MAX;
    if (!(tenths > -2147483648.0f)) return INT_MIN;
    return static_cast<int>(tenths);
}

CEditKCueDialog::CEditKCueDialog(QWidget* parent) : CDialog(parent) {
    setWindowTitle(QStringLiteral("Edit KCue"));
    SetTemplateSize(311, 201);

    numberText_ = AddText(1003, QString(), Qt::AlignHCenter | Qt::AlignVCenter, 6, 6, 32, 12);
    AddText(-1, QStringLiteral("Name :"), Qt::AlignRight | Qt::AlignVCenter, 40, 6, 24, 12);
    nameEdit_ = AddRecordTextEdit(1004, 66, 6, 240, 12);
    midiButton_ = AddToggleButton(1075, QStringLiteral("Midi"), 6, 24, 60, 10);
    oscButton_ = AddToggleButton(1076, QStringLiteral("Osc"), 66, 24, 60, 10);
    for (QPushButton* button : {midiButton_, oscButton_}) button->setAutoExclusive(true);
    // Frame 1074 marks where the pages go; it is never seen.
    pageFrame_ = AddGreyFrame(1074, 6, 36, 302, 140);
    pageFrame_->hide();
    AddText(-1, QStringLiteral("Auto Time :"), Qt::AlignRight | Qt::AlignVCenter, 4, 184, 36, 12);
    autoTimeEdit_ = AddControl<QLineEdit>(1012, 42, 184, 40, 12);
    auto* okButton = AddButton(IDOK, QStringLiteral("OK"), 206, 184, 48, 12, ButtonKind::Default);
    auto* cancelButton = AddButton(IDCANCEL, QStringLiteral("Cancel"), 258, 184, 48, 12);

    connect(midiButton_, &QPushButton::clicked, this, &CEditKCueDialog::OnMidiButton);
    connect(oscButton_, &QPushButton::clicked, this, &CEditKCueDialog::OnOscButton);
    connect(okButton, &QPushButton::clicked, this, &CEditKCueDialog::OnOK);
    connect(cancelButton, &QPushButton::clicked, this, &CEditKCueDialog::OnCancel);

    ApplyDialogLook(this, PALETTE_DIALOG);
}

bool CEditKCueDialog::OnInitDialog() {
    if (!midiPage.Create(this) || !oscPage.Create(this)) {
        EndDialog(IDCANCEL);
        return false;
    }
    // The hidden frame still has its geometry, and both pages are laid over the same spot.
    const QPoint corner = pageFrame_->geometry().topLeft();
    midiPage.move(corner);
    oscPage.move(corner);

    // setChecked does not emit clicked, so OnMidiButton does not run and the first page is shown
    // by hand.
    midiButton_->setChecked(true);
    midiPage.hide();
    oscPage.hide();
    midiPage.show();

    std::memset(&EditedCue, 0, sizeof EditedCue);
    if (!theCueTable.Get(cueIndex, EditedCue)) {
        EndDialog(IDCANCEL);
        return false;
    }
    numberText_->setText(QString::number(static_cast<std::int32_t>(EditedCue.number)));
    SetEditText(nameEdit_, FieldToText(EditedCue.name));
    SetEditText(autoTimeEdit_, AutoTimeText(EditedCue.autoTime));
    // The pages read EditedCue, so they can load only after Get has filled it.
    midiPage.LoadSlots();
    oscPage.LoadSlots();
    return true;
}

void CEditKCueDialog::OnMidiButton() {
    midiPage.hide();
    oscPage.hide();
    midiPage.show();
}

void CEditKCueDialog::OnOscButton() {
    midiPage.hide();
    oscPage.hide();
    oscPage.show();
}

int CEditKCueDialog::ReadAutoTime() const {
    return ReadAutoTimeText(autoTimeEdit_->text());
}

// The first failed check returns with the editor still open. EditedCue may then hold part of the
// edit, but the table is untouched and the next OK stores every field again.
void CEditKCueDialog::OnOK() {
    if (!Initialised()) return;
    if (!midiPage.CheckDataRange()) {
        PMessageBox(this, QStringLiteral("Midi : Data1 / Data2 Error\n( 0 -> 127 )"), MB_OK | MB_ICONERROR);
        return;
    }
    // StoreSlots tests no ranges itself, so it must come after CheckDataRange.
    midiPage.StoreSlots();
    if (!oscPage.CheckCommands()) {
        PMessageBox(this, QStringLiteral("Osc : Port / Command Error\n( 1 -> 65534, /cmd/... )"),
                    MB_OK | MB_ICONERROR);
        return;
    }
    oscPage.StoreSlots();
    const int autoTime = ReadAutoTime();
    // Also refuses the INT_MIN and INT_MAX that stand for oversized numbers. "120" gives 1200 and
    // passes; "120.1" gives 1201 and does not.
    if (autoTime < 0 || autoTime > kMaxAutoTime) {
        PMessageBox(this, QStringLiteral("AutoTime Error\n( 0 -> 120 seconds )"), MB_OK | MB_ICONERROR);
        return;
    }
    StoreFieldText(EditedCue.name, kCueNameSize, kCueNameMaxChars,
                   ControlTextBytes(nameEdit_->text(), kCueNameMaxChars));
    EditedCue.autoTime = static_cast<std::uint32_t>(ReadAutoTime());
    bool replaced = false;
    {
        // The cue engine reads the table while it fires.
        std::lock_guard<PiMutex> lock(theShowLock);
        // The index is tested under the same lock as the replacement, so both see the same table.
        replaced =
            cueIndex >= 0 && cueIndex < theCueTable.count() && theCueTable.Replace(cueIndex, EditedCue);
    }
    // Reported after the lock is released: the message waits for the user, and the cue engine must
    // not wait with it.
    if (!replaced) {
        PMessageBox(this, QStringLiteral("Modify Error"), MB_OK | MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}

void CEditKCueDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

}  // namespace kalvero
