// A static text that sends click notifications, as the setup dialogs' channel and
// port names do.
#pragma once

#include <QLabel>

namespace kalvero {

// Sends clicked() on a release of the left button over it. Its text is always plain:
// names from a show file are never read as markup.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kalvero
