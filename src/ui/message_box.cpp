/*
 * Passes each message to the answering function when one is set, otherwise to a modal
 * CPMessageBox; one static function object holds that choice.
 */
#include "ui/message_box.h"

#include "ui/cp_message_box.h"

namespace kalvero {

namespace {

MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}

}  // namespace

int PMessageBox(QWidget* owner, const QString& text, unsigned type) {
    if (Answerer()) return Answerer()(owner, text, type);
    CPMessageBox box(owner, text, type);
    return box.DoModal();
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

}  // namespace kalvero
