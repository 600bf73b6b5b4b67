// Feeds arbitrary command texts (at most a slot's 80 bytes, up to a zero byte, as a slot
// holds them) to EncodeOscMessage and checks what it promises: the fixed buffer always
// has room, a message exists exactly when the address begins with "/", and every
// message is a whole number of 4-byte words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "output/osc_command_text.h"

using namespace kalvero;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::string_view command(text, ::strnlen(text, size < 80 ? size : 80));

    unsigned char roomy[4096];
    const std::size_t unbounded = EncodeOscMessage(command, roomy, sizeof roomy);
    unsigned char message[kOscMessageMaxSize];
    const std::size_t length = EncodeOscMessage(command, message, sizeof message);

    if (length != unbounded) std::abort();
    if ((length != 0) != IsOscAddress(OscCommandText(command).address())) std::abort();
    if (length % 4 != 0) std::abort();
    if (std::memcmp(message, roomy, length) != 0) std::abort();
    return 0;
}
