/*
 * Shows a short text with a picture and at most two buttons, and ends with the id of the one
 * pressed. The constructor creates all four buttons at their template places; OnInitDialog then
 * checks the pictures, takes the OK and Cancel rectangles as the two button places, and shows only
 * the buttons that the low four bits of the type ask for. The text is cut once, on construction,
 * and laid out again at each paint by the same routine that reports the visible lines.
 */
#include "ui/cp_message_box.h"

#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include "ui/bitmaps.h"
#include "ui/message_box.h"

namespace kalvero {

namespace {

const QColor kBoxText(255, 255, 255);
const QColor kBoxBackground(128, 128, 128);

// The box keeps colours of its own: white text on grey for the window, its
// buttons and its statics.
void ApplyBoxColors(QWidget* widget, bool fill) {
    QPalette pal = widget->palette();
    // The disabled group gets the same colours, so a disabled control is not dimmed by the
    // palette.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            pal.setColor(group, role, kBoxBackground);
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            pal.setColor(group, role, kBoxText);
    }
    widget->setPalette(pal);
    widget->setAutoFillBackground(fill);
}

// The limit counts UTF-16 units. If the unit at index 158, the last that would be kept, is a high
// surrogate, only 158 units stay.
QString CutText(const QString& text) {
    if (text.size() <= CPMessageBox::kMaxText) return text;
    int length = CPMessageBox::kMaxText;
    if (text.at(length - 1).isHighSurrogate()) --length;  // never split a character
    return text.left(length);
}

}  // namespace

MessageText::MessageText(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Lays out paragraphs until the whole lines that fit are used up: a height of 50 with a line
// height of 16 gives 50 / 16 = 3 lines. A line height of zero gives no lines instead of a division
// by zero.
QList<MessageText::Line> MessageText::Layout() const {
    QList<Line> lines;
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const int maxLines = lineHeight > 0 ? height() / lineHeight : 0;
    // Each "\n" starts a new paragraph; a paragraph wraps at word boundaries.
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (lines.size() >= maxLines) break;
        if (paragraph.isEmpty()) {
            // An empty paragraph still takes up a line, so two newlines in a row leave a gap.
            lines.append(Line{});
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        // A word wider than the control has no boundary to wrap at and is broken inside.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line ends, so it must be set before the line's start and
            // length are read.
            line.setLineWidth(width());
            lines.append(Line{paragraph.mid(line.textStart(), line.textLength()), line.textStart(),
                              line.textLength()});
            if (lines.size() >= maxLines) break;
        }
        layout.endLayout();
    }
    return lines;
}

QStringList MessageText::VisibleLines() const {
    QStringList result;
    for (const Line& line : Layout()) result.append(line.text);
    return result;
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = 0;
    for (const Line& line : Layout()) {
        // drawText places text by its baseline, so the ascent is added to the top of the line.
        painter.drawText(QPoint(0, y + metrics.ascent()), line.text);
        y += metrics.height();
    }
}

CPMessageBox::CPMessageBox(QWidget* owner, const QString& text, unsigned type)
    : CDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint),
      text_(CutText(text)),
      type_(type) {
    SetTemplateSize(161, 59);
    setWindowTitle(QStringLiteral("Kalvero"));
    // With an owner only its chain of windows is blocked; without one the box blocks the whole
    // application.
    setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    ApplyBoxColors(this, true);

    // Template order, which is also the tab order.
    ok_ = AddButton(IDOK, QStringLiteral("OK"), 72, 40, 40, 14);
    cancel_ = AddButton(IDCANCEL, QStringLiteral("Cancel"), 116, 40, 40, 14);
    no_ = AddButton(IDNO, QStringLiteral("No"), 6, 40, 40, 14);
    yes_ = AddButton(IDYES, QStringLiteral("Yes"), 28, 40, 40, 14);
    for (QPushButton* button : {ok_, cancel_, no_, yes_}) ApplyBoxColors(button, false);
    textControl_ = AddControl<MessageText>(1070, 8, 8, 116, 24);
    ApplyBoxColors(textControl_, true);
    picture_ = AddPicture(1071, QPixmap(), 132, 8, 22, 22);
    ApplyBoxColors(picture_, true);

    connect(ok_, &QPushButton::clicked, this, &CPMessageBox::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CPMessageBox::OnCancel);
    connect(yes_, &QPushButton::clicked, this, &CPMessageBox::OnYes);
    connect(no_, &QPushButton::clicked, this, &CPMessageBox::OnNo);
}

int CPMessageBox::PictureFor(unsigned type) {
    // The mask drops the button layout in bits 0..3; a value other than the four icon kinds gets
    // picture 164.
    switch (type & 0xF0) {
        case MB_ICONINFORMATION: return 165;
        case MB_ICONQUESTION: return 166;
        case MB_ICONERROR: return 167;
        case MB_ICONEXCLAMATION: return 168;
        default: return 164;
    }
}

bool CPMessageBox::OnInitDialog() {
    CenterOverOwner();
    KeepInWorkArea();

    // Every picture must be there, as the box would otherwise show a hole.
    QPixmap chosen;
    for (int id : {164, 165, 166, 168, 167}) {
        QPixmap pixmap = LoadBitmap(id);
        if (pixmap.isNull()) {
            // This runs inside InitDialog, so CDialog notes the early end and DoModal returns
            // IDABORT without opening the box.
            EndDialog(IDABORT);
            return false;
        }
        if (id == PictureFor(type_)) chosen = pixmap;
    }

    // Both places are saved before any button moves. Yes and No then take the left and right one,
    // while a lone OK goes to the right one, where Cancel stood.
    okRect_ = ok_->geometry();
    cancelRect_ = cancel_->geometry();
    for (QPushButton* button : {ok_, cancel_, no_, yes_}) button->hide();
    auto place = [](QPushButton* button, const QRect& rect) {
        button->move(rect.topLeft());
        button->show();
    };
    switch (type_ & 0x0F) {
        case MB_OK: place(ok_, cancelRect_); break;
        case MB_OKCANCEL:
            place(ok_, okRect_);
            place(cancel_, cancelRect_);
            break;
        case MB_YESNO:
            place(yes_, okRect_);
            place(no_, cancelRect_);
            break;
        default: break;  // no button: only Escape or the close box end the box
    }

    SetBitmap(picture_, chosen);
    textControl_->setText(text_);
    setWindowTitle(QStringLiteral("Kalvero"));

    // The focus starts on the first visible button in template order (No of Yes and
    // No), or on Yes when the caller asks for it; Enter presses the focused button.
    QPushButton* focused = nullptr;
    if ((type_ & 0x0F) == MB_YESNO && (type_ & MB_FOCUSYES) != 0) focused = yes_;
    for (QPushButton* button : {ok_, cancel_, no_, yes_}) {
        // isHidden gives the button's own state; isVisible would still be false for each button,
        // as the box itself is not on screen yet.
        if (focused == nullptr && !button->isHidden()) focused = button;
    }
    if (focused != nullptr) {
        focused->setDefault(true);
        focused->setFocus();
    }
    return true;
}

void CPMessageBox::OnOK() {
    EndDialog(IDOK);
}
void CPMessageBox::OnCancel() {
    EndDialog(IDCANCEL);
}
void CPMessageBox::OnYes() {
    EndDialog(IDYES);
}
void CPMessageBox::OnNo() {
    EndDialog(IDNO);
}

}  // namespace kalvero
