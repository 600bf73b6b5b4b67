#include "app/held_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// One bit per keycode, lowest keycode in the lowest bit, as the server's keymap.
using KeyBits = std::array<std::uint8_t, 32>;

// Whether a key that carries the space symbol in any group or level is down in the
// keymap: the bar and any other key the layout gives it to.
bool SpaceIn(xcb_connection_t* connection, const KeyBits& keys) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count)), nullptr);
    constexpr xcb_keysym_t kSpace = 0x0020;
    bool down = false;
    if (mapping != nullptr && mapping->keysyms_per_keycode > 0) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        const int listed = xcb_get_keyboard_mapping_keysyms_length(mapping) / perKey;
        for (int i = 0; i < listed && i < count && !down; ++i) {
            const int keycode = first + i;
            if ((keys[keycode / 8] & (1U << (keycode % 8))) == 0) continue;
            for (int level = 0; level < perKey && !down; ++level)
                down = symbols[i * perKey + level] == kSpace;
        }
    }
    std::free(mapping);
    return down;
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
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (keymap == nullptr) return false;
    KeyBits keys{};
    std::memcpy(keys.data(), keymap->keys, keys.size());
    std::free(keymap);
    return SpaceIn(connection, keys);
}

SpaceAtFocusWatcher::SpaceAtFocusWatcher(QWidget* window, std::function<void(bool)> atFocus)
    : QObject(window), window_(window), atFocus_(std::move(atFocus)) {
    if (XConnection() == nullptr) return;
    watching_ = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SpaceAtFocusWatcher::~SpaceAtFocusWatcher() {
    if (watching_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void SpaceAtFocusWatcher::Select() {
    xcb_connection_t* connection = XConnection();
    const auto window = static_cast<xcb_window_t>(window_->internalWinId());
    if (connection == nullptr || window == 0 || window == selected_) return;
    // The toolkit's own event mask stays; the keymap events are added to it.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (attributes == nullptr) return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_KEYMAP_STATE;
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    selected_ = window;
}

bool SpaceAtFocusWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The window's own native window, once there is one (asking for it here would make it).
    const auto window = static_cast<xcb_window_t>(window_->internalWinId());
    if (eventType != "xcb_generic_event_t" || window == 0) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            // Asked for before the window can first get the keyboard.
            if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window) Select();
            break;
        case XCB_FOCUS_IN: {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->event != window) {
                focusIn_ = false;
            } else if (selected_ == window) {
                focusIn_ = true;
            } else {
                // A window made anew, whose keymap events were not asked for yet: this
                // once the server is asked as things are now.
                Select();
                atFocus_(SpaceKeyIsDown());
            }
            break;
        }
        case XCB_KEYMAP_NOTIFY:
            if (focusIn_) {
                focusIn_ = false;
                // The event leaves out the first byte of the keymap (keycodes 0 to 7).
                const auto* keymap = reinterpret_cast<const xcb_keymap_notify_event_t*>(event);
                KeyBits keys{};
                std::memcpy(keys.data() + 1, keymap->keys, sizeof keymap->keys);
                atFocus_(SpaceIn(XConnection(), keys));
            }
            break;
        default: break;
    }
    return false;
}

}  // namespace kalvero
