#include "ui/code_page_validator.h"

#include <QLineEdit>
#include <QStringList>
#include <QToolTip>

#include "show/text_codec.h"

namespace kalvero {

Cp1252Validator::Cp1252Validator(QLineEdit* edit) : QValidator(edit), edit_(edit) {
    // A refused edit leaves the text as it was; a change means an edit was taken, and
    // the refusal no longer concerns what the field shows.
    if (edit_ != nullptr) {
        connect(edit_, &QLineEdit::textChanged, this, [this] {
            if (shownTip_.isEmpty()) return;
            if (QToolTip::isVisible() && QToolTip::text() == shownTip_) QToolTip::hideText();
            shownTip_.clear();
        });
    }
}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    QString outside;  // each character the code page lacks, once
    for (char32_t cp : input.toUcs4()) {
        if (Cp1252Holds(cp)) continue;
        const QString character = QString::fromUcs4(&cp, 1);
        if (!outside.contains(character)) outside += character;
    }
    if (outside.isEmpty()) return Acceptable;
    if (edit_ != nullptr && edit_->isVisible()) {
        shownTip_ = RefusedText(outside);
        QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), shownTip_, edit_);
    }
    emit refused(outside);
    return Invalid;
}

QString Cp1252Validator::RefusedText(const QString& characters) {
    QStringList named;
    for (char32_t cp : characters.toUcs4()) {
        const QString code = QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, u'0');
        named << QStringLiteral("\"%1\" (U+%2)").arg(QString::fromUcs4(&cp, 1), code);
    }
    const bool one = named.size() == 1;
    return QStringLiteral("%1 cannot be stored: show files keep their texts in Windows-1252, which has %2.")
        .arg(named.join(QStringLiteral(", ")),
             one ? QStringLiteral("no such character") : QStringLiteral("none of these characters"));
}

}  // namespace kalvero
