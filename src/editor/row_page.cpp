#include "editor/row_page.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>

#include "ui/color_scheme.h"
#include "ui/dialog_units.h"

namespace kalvero {

namespace {

const char* const kRowLabels[kPageRows] = {"(Light)", "(Light)", "(Sound)", "(Sound)",
                                           "(Video)", "(Video)", "(Misc)",  "(Misc)"};

}  // namespace

void MultiLineButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect textRect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), text(),
                         QPalette::ButtonText);
}

CRowPage::CRowPage() : QDialog(nullptr) {
    toolTipTimer_ = new QTimer(this);
    toolTipTimer_->setSingleShot(true);
    toolTipTimer_->setInterval(kToolTipDelayMs);
    connect(toolTipTimer_, &QTimer::timeout, this, [this] { ShowToolTip(); });
}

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
            if (!QToolTip::isVisible()) toolTipTimer_->start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            toolTipTimer_->stop();
            if (toolUnderMouse_ == tool) toolUnderMouse_ = nullptr;
            QToolTip::hideText();
            break;
        case QEvent::ToolTip: return true;  // the page's own timing replaces the application's
        default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void CRowPage::ShowToolTip() {
    QWidget* tool = toolUnderMouse_;
    if (tool == nullptr || !tool->isVisible() || !tool->underMouse() || tool->toolTip().isEmpty()) return;
    QToolTip::showText(QCursor::pos(), tool->toolTip(), tool, QRect(), 10 * kToolTipDelayMs);
}

QWidget* CRowPage::AddStatic(const DialogUnits& du, const QString& text, Qt::Alignment align, int x, int y,
                             int width, int height) {
    auto* label = new QLabel(text, this);
    label->setAlignment(align);
    du.Place(label, -1, x, y, width, height);
    return label;
}

bool CRowPage::Create(QWidget* editor) {
    if (editor == nullptr) return false;
    setParent(editor, Qt::Widget);
    setFont(DialogFont());
    const DialogUnits du(DialogFont());
    setFixedSize(du.Size(kPageWidth, kPageHeight));

    // The grey frame around the whole page is drawn in the system's frame colour.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    du.Place(frame, -1, 0, 0, kPageWidth, kPageHeight);

    copyAll_ = new MultiLineButton(QStringLiteral("Copy All"), this);
    du.Place(copyAll_, kCopyAllId, 258, 4, 20, 20);
    pasteAll_ = new MultiLineButton(QStringLiteral("Paste All"), this);
    du.Place(pasteAll_, kPasteAllId, 278, 4, 20, 20);
    connect(copyAll_, &QPushButton::clicked, this, [this] { OnCopyAll(); });
    connect(pasteAll_, &QPushButton::clicked, this, [this] { OnPasteAll(); });

    AddStatic(du, QStringLiteral("Enabled"), Qt::AlignLeft | Qt::AlignTop, 34, 16, 30, 8);
    BuildHeadings(du);
    // Controls are made row by row, so the tab order runs along each row.
    for (int row = 0; row < kPageRows; ++row) {
        // The label ends at x 28; it starts clear of the page frame's left edge.
        AddStatic(du, QString::fromLatin1(kRowLabels[row]), Qt::AlignRight | Qt::AlignVCenter, 2, RowY(row),
                  26, 12);
        auto* box = new QCheckBox(this);
        du.Place(box, kEnabledIds[row], 42, RowY(row), 10, 12);
        connect(box, &QCheckBox::clicked, this, [this, row] { OnEnabled(row); });
        enabledBoxes_[row] = box;
        BuildRow(du, row);
        auto* copy = new QPushButton(QStringLiteral("Copy"), this);
        du.Place(copy, kCopyIds[row], 258, RowY(row), 20, 12);
        connect(copy, &QPushButton::clicked, this, [this, row] { OnCopy(row); });
        copyButtons_[row] = copy;
        auto* paste = new QPushButton(QStringLiteral("Paste"), this);
        du.Place(paste, kPasteIds[row], 278, RowY(row), 20, 12);
        connect(paste, &QPushButton::clicked, this, [this, row] { OnPaste(row); });
        pasteButtons_[row] = paste;
    }

    ApplyDialogLook(this, PALETTE_DIALOG);
    // Static frames keep the system's grey, whatever the palette says.
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    frame->setPalette(framePalette);
    frame->lower();
    return OnInitDialog();
}

void CRowPage::OnCopyAll() {
    for (int row = 0; row < kPageRows; ++row) OnCopy(row);
}

void CRowPage::OnPasteAll() {
    for (int row = 0; row < kPageRows; ++row) OnPaste(row);
}

}  // namespace kalvero
