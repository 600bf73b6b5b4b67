// The program's message box window (template 103): a grey box with white text, a
// 56 x 56 picture for the kind of message and the buttons of the caller's layout.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QStringList>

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

class CPMessageBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 159;

    CPMessageBox(QWidget* owner, const QString& text, unsigned type);

    // Loads the pictures and lays out the buttons; false (end code 3) when a picture
    // cannot be loaded, and the box must then not be shown.
    bool OnInitDialog();
    // Runs the box modally, centred over its owner: the end code.
    int DoModal();

    unsigned Type() const { return type_; }
    QString Text() const { return text_; }
    // The resource number of the picture shown for type.
    static int PictureFor(unsigned type);

public slots:
    void OnOK();
    void OnCancel();
    void OnYes();
    void OnNo();
    void reject() override;
    void accept() override;

private:
    void CenterOverOwner();

    QString text_;
    unsigned type_ = 0;
    QWidget* owner_ = nullptr;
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
