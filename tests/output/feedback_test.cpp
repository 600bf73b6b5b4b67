// The state feedback messages as a receiver on loopback reads them: every string in
// them is valid UTF-8, also a file name whose bytes are not.
#include <gtest/gtest.h>

#include <QString>
#include <QStringDecoder>
#include <cstring>
#include <string>

#include "output/live_outputs.h"
#include "output/osc_codec.h"
#include "show/show_extensions.h"
#include "show/show_file.h"
#include "udp_receiver.h"

namespace kalvero {
namespace {

// The string argument of a "/kalvero/show" message: after the padded address and ",s".
std::string ShowNameIn(const std::string& message) {
    const std::size_t at = OscStringSize(kFeedbackShow.address.size()) + OscStringSize(2);
    if (message.compare(0, kFeedbackShow.address.size() + 1, std::string(kFeedbackShow.address) + '\0') !=
            0 ||
        message.size() < at) {
        return "(not a show message)";
    }
    return std::string(message.c_str() + at);
}

bool ValidUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

TEST(Feedback, TheShowsFileNameIsSentAsValidUtf8) {
    test::UdpReceiver receiver("127.0.0.1");
    ASSERT_TRUE(receiver.ok());
    ShowHeader header;
    SetShowHeaderDefaults(header);
    ShowExtensions e;
    e.feedbackPort = receiver.port();
    ASSERT_TRUE(WriteShowExtensions(header, e));
    LiveOutputs outputs(header, nullptr, nullptr);

    const struct Case {
        const char* what;
        std::string name;
        std::string sent;  // the bytes sent; when empty, only their being UTF-8 is checked
    } cases[] = {
        {"ASCII", "show.kvo", "show.kvo"},
        {"UTF-8 kept as it is", "Sc\xC3\xA8ne.kvo", "Sc\xC3\xA8ne.kvo"},
        {"Latin-1: a replacement character", "Sc\xE8ne.kvo", "Sc\xEF\xBF\xBDne.kvo"},
        {"a lone continuation byte", "a\x80z.kvo", "a\xEF\xBF\xBDz.kvo"},
        {"a sequence cut short at the end", "x\xE2\x82", ""},
        {"an overlong slash", "a\xC0\xAF.kvo", ""},
        {"a surrogate", "a\xED\xA0\x80.kvo", ""},
        {"a byte no UTF-8 holds", "\xFF\xFE.kvo", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outputs.SendShow(c.name);
        const std::string name = ShowNameIn(receiver.ReceiveBytes());
        EXPECT_TRUE(ValidUtf8(name)) << name;
        if (!c.sent.empty()) {
            EXPECT_EQ(name, c.sent);
        }
        // What the window shows of the name is what is sent.
        EXPECT_EQ(QString::fromUtf8(name), QString::fromUtf8(c.name));
    }
}

}  // namespace
}  // namespace kalvero
