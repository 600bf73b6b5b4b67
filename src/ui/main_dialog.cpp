#include "ui/main_dialog.h"

namespace kalvero {

MainDialogLink* mainDialog = nullptr;

}  // namespace kalvero
