#include "app/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace kalvero {

namespace {

// The value of the toolkit's option `name` ("-name VALUE" or "--name VALUE"), as the
// toolkit reads it; "" when it is not given.
std::string ToolkitOption(int argc, char** argv, std::string_view name) {
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument.starts_with("--")) {
            argument.remove_prefix(2);
        } else if (argument.starts_with("-")) {
            argument.remove_prefix(1);
        } else {
            continue;
        }
        if (argument == name) value = argv[++i];
    }
    return value;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool WindowSystemReachable(int argc, char** argv) {
    std::string platform = ToolkitOption(argc, argv, "platform");
    if (platform.empty()) platform = Environment("QT_QPA_PLATFORM");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (platform.starts_with("wayland")) return !wayland.empty();
    if (!platform.empty() && !platform.starts_with("xcb")) return true;

    std::string display = ToolkitOption(argc, argv, "display");
    if (display.empty()) display = Environment("DISPLAY");
    if (!display.empty()) {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        const bool reached = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (reached) return true;
    }
    // Without a platform chosen the toolkit may start on Wayland instead.
    return platform.empty() && !wayland.empty();
}

}  // namespace kalvero
