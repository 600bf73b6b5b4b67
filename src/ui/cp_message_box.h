// The program's message box window (template 103): a grey box with white text, a
// 56 x 56 picture for the kind of message and the buttons of the caller's layout.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QStringList>

#include "ui/dialog.h"

class QPushButton;

namespace kalvero {

// The text control: word-wrapped lines at the font's height, as many as fit (three);
// what does not fit is cut off at the lower edge.
class MessageText : public QLabel {
    Q_OBJECT
public:
    explicit MessageText(QWidget* parent = nullptr);
    // The lines as laid out in the control's width, only those that are visible.
    QStringList VisibleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QString text;
        int start = 0;
        int length = 0;
    };
    QList<Line> Layout() const;
};

// Run by DoModal: the end code is the button's id, IDCANCEL for Escape and the
// close box.
class CPMessageBox : public CDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 159;

    CPMessageBox(QWidget* owner, const QString& text, unsigned type);

    unsigned Type() const { return type_; }
    QString Text() const { return text_; }
    // The resource number of the picture shown for type.
    static int PictureFor(unsigned type);

public slots:
    void OnOK() override;
    void OnCancel() override;
    void OnYes();
    void OnNo();

protected:
    // Centres the box over its owner, loads the pictures and lays out the buttons;
    // when a picture cannot be loaded the box ends with IDABORT and is never shown.
    bool OnInitDialog() override;

private:
    QString text_;
    unsigned type_ = 0;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* yes_ = nullptr;
    MessageText* textControl_ = nullptr;
    QLabel* picture_ = nullptr;
    QRect okRect_;
    QRect cancelRect_;
};

}  // namespace kalvero
