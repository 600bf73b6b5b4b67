// The program's pictures by resource number: status pictures 154..160 and 175..177
// (32 x 32), message box pictures 164..168 (56 x 56), program icon 128.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <functional>

namespace kalvero {

// A null pixmap when the picture does not exist.
QPixmap LoadBitmap(int resourceId);
QIcon ProgramIcon();

// Replaces the picture source (an empty function restores the compiled-in pictures),
// so tests can make a picture missing.
void SetBitmapLoader(std::function<QPixmap(int resourceId)> loader);

}  // namespace kalvero
