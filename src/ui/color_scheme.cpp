#include "ui/color_scheme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolButton>

#include "ui/report_list.h"

namespace kalvero {

namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

constexpr int kEntries = 7;

// Background colours per palette, in entry order: button, dialog, edit, list box,
// message box, scroll bar, static. Every entry of a palette shares one text colour.
constexpr COLORREF kBackground[2][kEntries] = {
    {Rgb(128, 128, 128), Rgb(0, 0, 0), Rgb(0, 0, 64), Rgb(0, 0, 64), Rgb(0, 0, 0), Rgb(0, 0, 0),
     Rgb(0, 0, 0)},
    {Rgb(160, 160, 160), Rgb(32, 32, 32), Rgb(0, 0, 88), Rgb(0, 0, 88), Rgb(32, 32, 32), Rgb(32, 32, 32),
     Rgb(32, 32, 32)},
};
constexpr COLORREF kText[2] = {Rgb(160, 160, 160), Rgb(184, 184, 184)};

// Entry position of each control kind 0..6 (message box, edit, list box, button,
// dialog, scroll bar, static).
constexpr int kEntryOfKind[kEntries] = {4, 2, 3, 0, 1, 5, 6};

bool ValidPalette(int palette) {
    return palette == PALETTE_MAIN || palette == PALETTE_DIALOG;
}
bool ValidKind(int nCtlColor) {
    return nCtlColor >= 0 && nCtlColor < kEntries;
}

// Fusion draws every control from the palette, whatever the platform plugin.
void UseFusionStyle() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    static bool done = false;
    if (done) return;
    done = true;
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    }
}

QColor Blend(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Sets a role in the active and inactive groups, and a dimmed text or the same
// background in the disabled group.
// The selection in lists and text fields: the cue list's selected row colours.
const QColor kSelectionBackground(128, 128, 128);
const QColor kSelectionText(240, 240, 240);

void SetRole(QPalette& pal, QPalette::ColorRole role, const QColor& color, const QColor& disabled) {
    pal.setColor(QPalette::Active, role, color);
    pal.setColor(QPalette::Inactive, role, color);
    pal.setColor(QPalette::Disabled, role, disabled);
}

}  // namespace

QColor ColorFromRef(COLORREF ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

QColor GreyFrameColor() {
    return QColor(160, 160, 160);
}

QColor PressedToggleFaceColor() {
    return QColor(64, 64, 64);
}

QColor PressedToggleTextColor() {
    return QColor(240, 240, 240);
}

bool ColorScheme::Create() {
    Release();
    for (int p = 0; p < 2; ++p) {
        for (int e = 0; e < kEntries; ++e) {
            entries_[p][e].bkColor = kBackground[p][e];
            entries_[p][e].textColor = kText[p];
            entries_[p][e].bkBrush = true;
        }
    }
    UseFusionStyle();
    return true;
}

void ColorScheme::Release() {
    for (auto& palette : entries_) {
        for (auto& entry : palette) entry = ColorEntry{};
    }
}

const ColorEntry& ColorScheme::Entry(int palette, int nCtlColor) const {
    static const ColorEntry none{};
    if (!ValidPalette(palette) || !ValidKind(nCtlColor)) return none;
    return entries_[palette][kEntryOfKind[nCtlColor]];
}

bool ColorScheme::ApplyCtlColor(QWidget* widget, int nCtlColor, int palette) const {
    if (widget == nullptr || !ValidKind(nCtlColor) || !ValidPalette(palette)) return false;
    UseFusionStyle();

    const ColorEntry& entry = Entry(palette, nCtlColor);
    const QColor bk = ColorFromRef(entry.bkColor);
    const QColor text = ColorFromRef(entry.textColor);
    const QColor dimmed = Blend(bk, text);

    QPalette pal = widget->palette();
    auto background = [&](QPalette::ColorRole role) { SetRole(pal, role, bk, bk); };
    auto foreground = [&](QPalette::ColorRole role) { SetRole(pal, role, text, dimmed); };

    switch (nCtlColor) {
        case CTLCOLOR_EDIT:
        case CTLCOLOR_LISTBOX:
            // Text fields and lists: the field itself, and the face of a combo box.
            for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Window, QPalette::Button})
                background(role);
            for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) foreground(role);
            // A selected item or text as in the cue list: light on grey, never the
            // style's bright blue in a dark room.
            SetRole(pal, QPalette::Highlight, kSelectionBackground, kSelectionBackground);
            SetRole(pal, QPalette::HighlightedText, kSelectionText, kSelectionText);
            break;
        case CTLCOLOR_BTN:
            for (auto role : {QPalette::Button, QPalette::Window}) background(role);
            for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) foreground(role);
            break;
        case CTLCOLOR_SCROLLBAR: {
            // The track takes the entry; the handle the palette's button colour, so
            // it stays visible on the track.
            for (auto role : {QPalette::Window, QPalette::Base}) background(role);
            const QColor handle = ColorFromRef(Entry(palette, CTLCOLOR_BTN).bkColor);
            SetRole(pal, QPalette::Button, handle, handle);
            for (auto role : {QPalette::WindowText, QPalette::ButtonText}) foreground(role);
            break;
        }
        case CTLCOLOR_MSGBOX:
        case CTLCOLOR_DLG:
            // The window, and the default for any child that is not coloured by kind.
            for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) background(role);
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) foreground(role);
            break;
        case CTLCOLOR_STATIC:
            for (auto role : {QPalette::Window, QPalette::Base}) background(role);
            for (auto role : {QPalette::WindowText, QPalette::Text}) foreground(role);
            break;
    }
    const bool drawsOwnFace = qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget);
    const QColor dialogBk = ColorFromRef(Entry(palette, CTLCOLOR_DLG).bkColor);
    if (drawsOwnFace && nCtlColor == CTLCOLOR_BTN) {
        // A push button's label is drawn by the button itself, not in the entry's
        // text colour, which would be nearly invisible on the entry's grey face:
        // dark text on the grey face.
        SetRole(pal, QPalette::ButtonText, dialogBk, Blend(bk, dialogBk));
    }
    if ((qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) &&
        nCtlColor == CTLCOLOR_STATIC) {
        // The tick box: a light square with a dark mark, beside text in the entry's colours.
        SetRole(pal, QPalette::Base, text, dimmed);
        SetRole(pal, QPalette::Text, dialogBk, dialogBk);
    }
    widget->setPalette(pal);
    // Push buttons draw their own rounded face; everything else fills its background.
    widget->setAutoFillBackground(!drawsOwnFace);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The drop-down list is a window of its own, which the style gives the colours
        // of a menu: it opens in the same colours as the closed box.
        QAbstractItemView* list = combo->view();
        QWidget* popup = list->window();
        if (popup != combo->window()) popup->setPalette(pal);
        list->setPalette(pal);
    }
    return true;
}

ColorScheme& TheColorScheme() {
    static ColorScheme scheme;
    return scheme;
}

namespace {

// The grey frame rectangles: drawn in the frame colour, never filled.
void ApplyGreyFrame(QFrame* frame, int palette) {
    TheColorScheme().ApplyCtlColor(frame, CTLCOLOR_STATIC, palette);
    QPalette pal = frame->palette();
    for (auto role : {QPalette::WindowText, QPalette::Light, QPalette::Midlight, QPalette::Mid,
                      QPalette::Dark, QPalette::Shadow})
        pal.setColor(role, GreyFrameColor());
    frame->setPalette(pal);
    frame->setAutoFillBackground(false);
}

// The kind a control asks for, or -1 for widgets that take their parent's colours.
int KindOf(QWidget* w) {
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return CTLCOLOR_STATIC;
    if (qobject_cast<QAbstractButton*>(w)) return CTLCOLOR_BTN;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
        return CTLCOLOR_EDIT;
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w)) return CTLCOLOR_LISTBOX;
    if (qobject_cast<QScrollBar*>(w)) return CTLCOLOR_SCROLLBAR;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)) return CTLCOLOR_STATIC;
    if (qobject_cast<QDialog*>(w)) return CTLCOLOR_DLG;
    return -1;
}

void ApplyToChildren(QWidget* parent, int palette) {
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow()) continue;
        if (qobject_cast<CXReportList*>(child)) continue;  // keeps the list's own colours
        const int kind = KindOf(child);
        if (kind >= 0) {
            TheColorScheme().ApplyCtlColor(child, kind, palette);
        } else if (auto* frame = qobject_cast<QFrame*>(child);
                   frame != nullptr && qobject_cast<QAbstractScrollArea*>(child) == nullptr) {
            ApplyGreyFrame(frame, palette);
        }
        ApplyToChildren(child, palette);
    }
}

}  // namespace

void ApplyDialogLook(QWidget* dialog, int palette) {
    if (dialog == nullptr || !ValidPalette(palette)) return;
    TheColorScheme().ApplyCtlColor(dialog, CTLCOLOR_DLG, palette);
    ApplyToChildren(dialog, palette);
}

}  // namespace kalvero
