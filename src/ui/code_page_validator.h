// Texts that go into show records are Windows-1252: a field for such a text takes only
// characters that code page holds, so nothing is rewritten behind the operator's back.
#pragma once

#include <QValidator>

class QLineEdit;

namespace kalvero {

// Refuses, as a whole, any typing or paste that would bring a character Windows-1252
// cannot hold, and shows a tooltip at the field that names it and says why. The
// tooltip goes once the field's text changes again (an edit it took).
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1252Validator(QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

    // The tooltip for characters that were refused: each one shown and named by its
    // code point (a font may draw a character it lacks as an empty box), then why.
    static QString RefusedText(const QString& characters);

signals:
    // An edit was refused for these characters (each named once); the tooltip is up.
    void refused(const QString& characters) const;

private:
    QLineEdit* edit_;
    mutable QString shownTip_;  // the tooltip this validator put up; empty: none
};

}  // namespace kalvero
