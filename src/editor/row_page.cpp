/*
 * Builds the layout shared by the slot pages and runs their tooltips. OnInitDialog places the
 * common controls and calls the subclass's BuildHeadings and BuildRow along the way; the buttons
 * and boxes then lead to its OnEnabled, OnCopy and OnPaste. For tooltips, AddTool routes a
 * widget's events through eventFilter, which notes the widget and starts a timer, and ShowToolTip
 * runs when that timer ends.
 */
#include "editor/row_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>

#include "ui/color_scheme.h"

namespace kalvero {

namespace {

const char* const kRowLabels[kPageRows] = {"(Light)", "(Light)", "(Sound)", "(Sound)",
                                           "(Video)", "(Video)", "(Misc)",  "(Misc)"};

}  // namespace

void MultiLineButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style would otherwise draw the caption on one line beneath the wrapped text painted
    // below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), text(),
                         QPalette::ButtonText);
}

CRowPage::CRowPage() : CDialog(nullptr) {
    toolTipTimer_ = new QTimer(this);
    toolTipTimer_->setSingleShot(true);
    toolTipTimer_->setInterval(kToolTipDelayMs);
    connect(toolTipTimer_, &QTimer::timeout, this, [this] { ShowToolTip(); });
}

// Clears any tooltip text the widget has, so register it before setting one. While the text is
// empty, ShowToolTip shows nothing.
void CRowPage::AddTool(QWidget* tool) {
    tool->setToolTip(QString());
    tool->installEventFilter(this);
}

bool CRowPage::eventFilter(QObject* watched, QEvent* event) {
    auto* tool = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
            toolUnderMouse_ = tool;
            // Starting a running timer restarts it, so each move puts the tip off: with moves at
            // 0, 100 and 200 ms it appears at 350 ms.
            if (!QToolTip::isVisible()) toolTipTimer_->start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            toolTipTimer_->stop();
            // The test keeps an event of one list from dropping another that the pointer has
            // entered since.
            if (toolUnderMouse_ == tool) toolUnderMouse_ = nullptr;
            QToolTip::hideText();
            break;
        case QEvent::ToolTip: return true;  // the page's own timing replaces the application's
        default: break;
    }
    return CDialog::eventFilter(watched, event);
}

void CRowPage::ShowToolTip() {
    QWidget* tool = toolUnderMouse_;
    // The pointer or the page may have changed during the delay, so the conditions are tested
    // again here.
    if (tool == nullptr || !tool->isVisible() || !tool->underMouse() || tool->toolTip().isEmpty()) return;
    QToolTip::showText(QCursor::pos(), tool->toolTip(), tool, QRect(), 10 * kToolTipDelayMs);
}

// Headings span y 16 to 24, just above the first row at 26.
void CRowPage::AddHeading(const QString& text, int x, int width) {
    AddText(-1, text, Qt::AlignLeft | Qt::AlignTop, x, 16, width, 8);
}

// The last row, 7, starts at 26 + 14 * 7 = 124 and ends at 136, inside the page height of 140.
QComboBox* CRowPage::AddRowList(int id, int x, int row, int width) {
    auto* list = AddControl<QComboBox>(id, x, RowY(row), width, 12);
    list->setEditable(false);
    list->setMaxVisibleItems(5);
    return list;
}

bool CRowPage::OnInitDialog() {
    SetTemplateSize(kPageWidth, kPageHeight);

    // The grey frame around the whole page.
    QFrame* frame = AddGreyFrame(-1, 0, 0, kPageWidth, kPageHeight);

    copyAll_ = AddControl<MultiLineButton>(kCopyAllId, 258, 4, 20, 20, QStringLiteral("Copy All"));
    pasteAll_ = AddControl<MultiLineButton>(kPasteAllId, 278, 4, 20, 20, QStringLiteral("Paste All"));
    connect(copyAll_, &QPushButton::clicked, this, [this] { OnCopyAll(); });
    connect(pasteAll_, &QPushButton::clicked, this, [this] { OnPasteAll(); });

    AddHeading(QStringLiteral("Enabled"), 34, 30);
    BuildHeadings();
    // Controls are made row by row, so the tab order runs along each row.
    for (int row = 0; row < kPageRows; ++row) {
        // The label ends at x 28; it starts clear of the page frame's left edge.
        AddText(-1, QString::fromLatin1(kRowLabels[row]), Qt::AlignRight | Qt::AlignVCenter, 2, RowY(row), 26,
                12);
        auto* box = AddControl<QCheckBox>(kEnabledIds[row], 42, RowY(row), 10, 12);
        // clicked comes from the user's action and not from setChecked, so code that sets the box
        // must call OnEnabled itself.
        connect(box, &QCheckBox::clicked, this, [this, row] { OnEnabled(row); });
        enabledBoxes_[row] = box;
        // At this point the row's Enabled box exists but its Copy and Paste buttons are still
        // null, so BuildRow must not call an OnEnabled that uses them.
        BuildRow(row);
        auto* copy = AddButton(kCopyIds[row], QStringLiteral("Copy"), 258, RowY(row), 20, 12);
        connect(copy, &QPushButton::clicked, this, [this, row] { OnCopy(row); });
        copyButtons_[row] = copy;
        auto* paste = AddButton(kPasteIds[row], QStringLiteral("Paste"), 278, RowY(row), 20, 12);
        connect(paste, &QPushButton::clicked, this, [this, row] { OnPaste(row); });
        pasteButtons_[row] = paste;
    }

    ApplyDialogLook(this, PALETTE_DIALOG);
    // Static frames keep the system's grey, whatever the palette says.
    DrawInSystemGrey(frame);
    // Keeps the page-sized frame at the bottom of the stacking order, where it cannot cover the
    // controls or take their clicks.
    frame->lower();
    return true;
}

// Calls OnCopy directly without looking at the Enabled boxes, so a row whose own Copy button is
// disabled is copied too.
void CRowPage::OnCopyAll() {
    for (int row = 0; row < kPageRows; ++row) OnCopy(row);
}

// Each row takes its own clipboard entry, and disabled rows are pasted into as well.
void CRowPage::OnPasteAll() {
    for (int row = 0; row < kPageRows; ++row) OnPaste(row);
}

}  // namespace kalvero
