// Texts that go into show records are Windows-1252: a field for such a text takes only
// characters that code page holds, so nothing is rewritten behind the operator's back.
#pragma once

#include <QValidator>

class QLineEdit;

namespace kalvero {

// Refuses, as a whole, any typing or paste that would bring a character Windows-1252
// cannot hold, and shows a tooltip at the field that names it and says why.
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1252Validator(QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

    // The tooltip for characters that were refused.
    static QString RefusedText(const QString& characters);

signals:
    // An edit was refused for these characters (each named once); the tooltip is up.
    void refused(const QString& characters) const;

private:
    QLineEdit* edit_;
};

}  // namespace kalvero
