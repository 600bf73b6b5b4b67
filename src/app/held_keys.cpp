#include "app/held_keys.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>
// The extension's C header names a field "explicit"; last, so that the rename reaches
// nothing else.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace kalvero {

bool RequestDetectableAutoRepeat() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return false;

    xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use != nullptr && use->supported != 0;
    std::free(use);
    if (!supported) return false;

    // Only this flag changes; the others stay as the toolkit set them.
    constexpr std::uint32_t kFlag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, kFlag, kFlag, 0, 0, 0),
        nullptr);
    const bool granted = flags != nullptr && (flags->value & kFlag) != 0;
    std::free(flags);
    return granted;
}

}  // namespace kalvero
