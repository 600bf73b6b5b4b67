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

namespace {

// The program's connection to the X server; none on any other window system.
xcb_connection_t* XConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool RequestDetectableAutoRepeat() {
    xcb_connection_t* connection = XConnection();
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

bool SpaceKeyIsDown() {
    xcb_connection_t* connection = XConnection();
    if (connection == nullptr) return false;

    // Both questions go out before either answer is awaited: one round trip.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const xcb_get_keyboard_mapping_cookie_t mappingCookie =
        xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count));
    const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(connection);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(connection, mappingCookie, nullptr);
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, keymapCookie, nullptr);

    // Every key that carries the space symbol in any group or level counts: the bar
    // and any other key the layout gives it to.
    constexpr xcb_keysym_t kSpace = 0x0020;
    bool down = false;
    if (mapping != nullptr && keymap != nullptr && mapping->keysyms_per_keycode > 0) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        const int listed = xcb_get_keyboard_mapping_keysyms_length(mapping) / perKey;
        for (int i = 0; i < listed && i < count && !down; ++i) {
            bool space = false;
            for (int level = 0; level < perKey && !space; ++level)
                space = symbols[i * perKey + level] == kSpace;
            // The keymap holds one bit per keycode, lowest keycode in the lowest bit.
            const int keycode = first + i;
            down = space && (keymap->keys[keycode / 8] & (1U << (keycode % 8))) != 0;
        }
    }
    std::free(mapping);
    std::free(keymap);
    return down;
}

}  // namespace kalvero
