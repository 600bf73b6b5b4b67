/*
 * Runs a dialog as a modal box or as a page inside another widget, around an initialisation that
 * happens at most once. DoModal, Create and setVisible go through InitDialog, so the first of them
 * runs OnInitDialog and later calls get the stored result. If the dialog is ended during that
 * step, done sets a flag: DoModal then skips exec, Create returns false and setVisible shows
 * nothing. Each show event leads to Shown, where OnShown may place the dialog before it is fitted
 * into the work area.
 */
#include "ui/dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "ui/code_page_validator.h"
#include "ui/frame_placement.h"
#include "ui/toggle_button.h"

namespace kalvero {

CDialog::CDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setFont(DialogFont());
    units_ = DialogUnits(font());
    PlaceAgainWhenFrameChanges(this, [this] {
        if (isWindow()) Shown();
    });
}

bool CDialog::InitDialog() {
    if (initState_ != InitState::NotRun) return initResult_;
    // Set before the call, so that a nested InitDialog, such as from a setVisible inside
    // OnInitDialog, returns at once instead of running it again.
    initState_ = InitState::Running;
    initResult_ = OnInitDialog();
    initState_ = InitState::Done;
    return initResult_;
}

int CDialog::DoModal() {
    InitDialog();
    // A dialog that ended while initialising must not be opened by exec; the result that done
    // stored is returned. OnDestroy runs either way.
    const int result = endedDuringInit_ ? this->result() : exec();
    OnDestroy();
    return result;
}

bool CDialog::Create(QWidget* parent) {
    if (parent == nullptr) return false;
    // Qt::Widget replaces the window flags, which makes the dialog a child within parent.
    // setParent leaves it hidden.
    setParent(parent, Qt::Widget);
    return InitDialog() && !endedDuringInit_;
}

void CDialog::EndDialog(int result) {
    done(result);
}

void CDialog::done(int result) {
    // QDialog's accept() and reject() also come through here, so those ways of ending during
    // OnInitDialog are noted too.
    if (initState_ == InitState::Running) endedDuringInit_ = true;
    QDialog::done(result);
}

void CDialog::OnOK() {
    EndDialog(QDialog::Accepted);
}

void CDialog::OnCancel() {
    EndDialog(QDialog::Rejected);
}

void CDialog::setVisible(bool visible) {
    if (visible) {
        InitDialog();
        // A dialog that its initialisation ended never appears.
        if (endedDuringInit_) return;
    }
    QDialog::setVisible(visible);
}

void CDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Shown();
}

void CDialog::Shown() {
    OnShown();
    // Wherever a dialog placed itself, and wherever its owner stands, it opens whole
    // inside the work area.
    if (isWindow() && parentWidget() != nullptr) KeepInWorkArea();
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Return counts only without modifiers. The keypad's Enter carries KeypadModifier, so the
    // second test lets it through.
    const bool enter =
        (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (modifiers == Qt::NoModifier || (modifiers & Qt::KeypadModifier && key == Qt::Key_Enter));
    // QDialog answers Enter by pressing a default button; with no push button there is none to
    // press, so OnOK is called directly.
    if (enter && findChildren<QPushButton*>().isEmpty()) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDialog::CenterOverOwner() {
    QRect area;
    if (QWidget* owner = parentWidget()) {
        area = owner->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isNull()) return;
    // For an owner frame of 800 x 600 at (100, 100) the centre is (499, 399), so a 300 x 200 box
    // goes to (350, 300).
    QRect box(QPoint(0, 0), frameGeometry().size().expandedTo(size()));
    box.moveCenter(area.center());
    move(box.topLeft());
}

void CDialog::KeepInWorkArea() {
    const QRect box(pos(), frameGeometry().size().expandedTo(size()));
    QWidget* owner = parentWidget();
    const QRect work =
        owner != nullptr ? WorkAreaFor(owner->window()->frameGeometry(), owner) : WorkAreaFor(box, nullptr);
    const QRect inside = KeptInside(box, work, false);
    if (inside.topLeft() != box.topLeft()) move(inside.topLeft());
}

void CDialog::SetTemplateSize(int width, int height) {
    setFixedSize(units_.Size(width, height));
}

QPushButton* CDialog::AddButton(int id, const QString& text, int x, int y, int width, int height,
                                ButtonKind kind) {
    auto* button = AddControl<QPushButton>(id, x, y, width, height, text);
    switch (kind) {
        case ButtonKind::Push: break;
        case ButtonKind::Default: button->setDefault(true); break;
        // Without autoDefault, Enter does not press the button merely because it has the focus.
        case ButtonKind::NoEnter: button->setAutoDefault(false); break;
    }
    return button;
}

QLabel* CDialog::AddText(int id, const QString& text, Qt::Alignment alignment, int x, int y, int width,
                         int height) {
    auto* label = AddControl<QLabel>(id, x, y, width, height);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(alignment);
    return label;
}

QLabel* CDialog::AddPicture(int id, const QPixmap& picture, int x, int y, int width, int height) {
    auto* label = AddControl<QLabel>(id, x, y, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBitmap(label, picture);
    return label;
}

QFrame* CDialog::AddGreyFrame(int id, int x, int y, int width, int height) {
    auto* frame = AddControl<QFrame>(id, x, y, width, height);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

QLineEdit* CDialog::AddRecordTextEdit(int id, int x, int y, int width, int height) {
    auto* edit = AddControl<QLineEdit>(id, x, y, width, height);
    // The edit is the validator's parent and deletes it.
    edit->setValidator(new Cp1252Validator(edit));
    return edit;
}

ToggleButton* CDialog::AddToggleButton(int id, const QString& text, int x, int y, int width, int height) {
    return AddControl<ToggleButton>(id, x, y, width, height, text);
}

void CDialog::SetBitmap(QLabel* control, const QPixmap& picture) {
    // A null picture leaves the control as it was. Otherwise the label takes the picture's pixel
    // size in place of its template size.
    if (control == nullptr || picture.isNull()) return;
    control->setPixmap(picture);
    control->resize(picture.size());
}

void CDialog::SetEditText(QLineEdit* edit, const QString& text) {
    if (edit == nullptr) return;
    edit->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text so that its beginning
    // is out of sight.
    edit->setCursorPosition(0);
}

void CDialog::DrawInSystemGrey(QFrame* frame) {
    QPalette palette = frame->palette();
    // A plain box frame is drawn in the WindowText colour, so this role alone recolours it.
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
    frame->setPalette(palette);
}

}  // namespace kalvero
