// The program's own message box: every error and question of Kalvero goes through
// PMessageBox. Tests replace the answering function to record texts and script answers.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kalvero {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// With MB_YESNO: the focus, and so Enter, starts on Yes. Without it, on No.
inline constexpr unsigned MB_FOCUSYES = 0x100;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows text in the box, modal to owner; answers IDOK, IDCANCEL, IDYES or IDNO by
// the button pressed (IDCANCEL for Escape and the close box), 3 when a picture
// cannot be loaded.
int PMessageBox(QWidget* owner, const QString& text, unsigned type);

// Replaces what answers PMessageBox (an empty function restores the real box).
using MessageBoxAnswerer = std::function<int(QWidget* owner, const QString& text, unsigned type)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace kalvero
