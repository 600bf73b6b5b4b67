#include "resources/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitPicturesQrc() {
    Q_INIT_RESOURCE(pictures);
}

namespace kalvero {

void InitPictureResources() {
    static const bool done = [] {
        InitPicturesQrc();
        return true;
    }();
    (void)done;
}

}  // namespace kalvero
