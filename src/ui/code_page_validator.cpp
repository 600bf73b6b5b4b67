#include "ui/code_page_validator.h"

#include <QLineEdit>
#include <QToolTip>

#include "show/text_codec.h"

namespace kalvero {

Cp1252Validator::Cp1252Validator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    QString outside;  // each character the code page lacks, once
    for (char32_t cp : input.toUcs4()) {
        if (Cp1252Holds(cp)) continue;
        const QString character = QString::fromUcs4(&cp, 1);
        if (!outside.contains(character)) outside += character;
    }
    if (outside.isEmpty()) return Acceptable;
    if (edit_ != nullptr && edit_->isVisible()) {
        QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), RefusedText(outside), edit_);
    }
    emit refused(outside);
    return Invalid;
}

QString Cp1252Validator::RefusedText(const QString& characters) {
    return QStringLiteral(
               "\"%1\" cannot be stored: show files keep their texts in Windows-1252, "
               "which has no such character.")
        .arg(characters);
}

}  // namespace kalvero
