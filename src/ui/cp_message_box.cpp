#include "ui/cp_message_box.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include "ui/bitmaps.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

namespace kalvero {

namespace {

const QColor kBoxText(255, 255, 255);
const QColor kBoxBackground(128, 128, 128);

// The box keeps colours of its own: white text on grey for the window, its
// buttons and its statics.
void ApplyBoxColors(QWidget* widget, bool fill) {
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            pal.setColor(group, role, kBoxBackground);
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            pal.setColor(group, role, kBoxText);
    }
    widget->setPalette(pal);
    widget->setAutoFillBackground(fill);
}

QPushButton* MakeButton(QWidget* parent, const DialogUnits& du, int id, const QString& text, int x, int y) {
    auto* button = new QPushButton(text, parent);
    du.Place(button, id, x, y, 40, 14);
    button->setAutoDefault(true);
    ApplyBoxColors(button, false);
    return button;
}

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
            lines.append(Line{});
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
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
        painter.drawText(QPoint(0, y + metrics.ascent()), line.text);
        y += metrics.height();
    }
}

CPMessageBox::CPMessageBox(QWidget* owner, const QString& text, unsigned type)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint),
      text_(CutText(text)),
      type_(type),
      owner_(owner) {
    const QFont font = DialogFont();
    setFont(font);
    const DialogUnits du(font);
    setFixedSize(du.Size(161, 59));
    setWindowTitle(QStringLiteral("Kalvero"));
    setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    ApplyBoxColors(this, true);

    // Template order, which is also the tab order.
    ok_ = MakeButton(this, du, IDOK, QStringLiteral("OK"), 72, 40);
    cancel_ = MakeButton(this, du, IDCANCEL, QStringLiteral("Cancel"), 116, 40);
    no_ = MakeButton(this, du, IDNO, QStringLiteral("No"), 6, 40);
    yes_ = MakeButton(this, du, IDYES, QStringLiteral("Yes"), 28, 40);
    textControl_ = new MessageText(this);
    du.Place(textControl_, 1070, 8, 8, 116, 24);
    ApplyBoxColors(textControl_, true);
    picture_ = new QLabel(this);
    du.Place(picture_, 1071, 132, 8, 22, 22);
    ApplyBoxColors(picture_, true);

    connect(ok_, &QPushButton::clicked, this, &CPMessageBox::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CPMessageBox::OnCancel);
    connect(yes_, &QPushButton::clicked, this, &CPMessageBox::OnYes);
    connect(no_, &QPushButton::clicked, this, &CPMessageBox::OnNo);
}

int CPMessageBox::PictureFor(unsigned type) {
    switch (type & 0xF0) {
        case MB_ICONINFORMATION: return 165;
        case MB_ICONQUESTION: return 166;
        case MB_ICONERROR: return 167;
        case MB_ICONEXCLAMATION: return 168;
        default: return 164;
    }
}

bool CPMessageBox::OnInitDialog() {
    // Every picture must be there, as the box would otherwise show a hole.
    QPixmap chosen;
    for (int id : {164, 165, 166, 168, 167}) {
        QPixmap pixmap = LoadBitmap(id);
        if (pixmap.isNull()) return false;
        if (id == PictureFor(type_)) chosen = pixmap;
    }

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

    // A bitmap static takes the size of its picture.
    picture_->setPixmap(chosen);
    picture_->resize(chosen.size());
    textControl_->setText(text_);
    setWindowTitle(QStringLiteral("Kalvero"));

    // The focus starts on the first visible button in template order; Enter presses
    // the focused button.
    for (QPushButton* button : {ok_, cancel_, no_, yes_}) {
        if (!button->isHidden()) {
            button->setDefault(true);
            button->setFocus();
            break;
        }
    }
    return true;
}

void CPMessageBox::CenterOverOwner() {
    QRect area;
    if (owner_ != nullptr) {
        area = owner_->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isNull()) return;
    QRect box(QPoint(0, 0), frameGeometry().size().expandedTo(size()));
    box.moveCenter(area.center());
    // Stay inside the screen's work area.
    QScreen* screen = owner_ != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect work = screen->availableGeometry();
        if (box.right() > work.right()) box.moveRight(work.right());
        if (box.bottom() > work.bottom()) box.moveBottom(work.bottom());
        if (box.left() < work.left()) box.moveLeft(work.left());
        if (box.top() < work.top()) box.moveTop(work.top());
    }
    move(box.topLeft());
}

int CPMessageBox::DoModal() {
    if (!OnInitDialog()) return IDABORT;
    CenterOverOwner();
    return exec();
}

void CPMessageBox::OnOK() {
    done(IDOK);
}
void CPMessageBox::OnCancel() {
    done(IDCANCEL);
}
void CPMessageBox::OnYes() {
    done(IDYES);
}
void CPMessageBox::OnNo() {
    done(IDNO);
}
void CPMessageBox::reject() {
    done(IDCANCEL);
}
void CPMessageBox::accept() {
    done(IDOK);
}

}  // namespace kalvero
