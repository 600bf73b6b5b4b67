#include "tools/json_repeated_members.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/terminal_text.h"

namespace kalvero {

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

std::string Index(const std::string& path, long long index) {
    return path + "[" + std::to_string(index) + "]";
}

// Walks the JSON text once, keeping the keys of each open object.
class RepeatedKeyFinder {
public:
    explicit RepeatedKeyFinder(std::string_view json) : json_(json) {
        // The parser passes over a byte order mark at the start, so this reading does too.
        if (json_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    // False, with the member's path in `path`, at the first repeated member.
    bool Check(std::string& path) {
        if (Value()) return true;
        // Every key on the way comes from the input, so the path is quoted as a whole.
        std::string raw = "$";
        for (const Step& step : steps_) {
            raw += step.key.data() != nullptr ? "." + KeyText(step.key) : Index({}, step.index);
        }
        path = QuoteInput(raw);
        return false;
    }

private:
    // Where a value lies: the member key (raw, between the quotes) or the array index.
    struct Step {
        std::string_view key;
        qsizetype index = 0;
    };

    void Blanks() {
        while (at_ < json_.size() &&
               (json_[at_] == ' ' || json_[at_] == '\t' || json_[at_] == '\n' || json_[at_] == '\r')) {
            ++at_;
        }
    }

    // The string at the current quote, raw, without its quotes.
    std::string_view String() {
        const std::size_t start = ++at_;
        while (at_ < json_.size() && json_[at_] != '"') at_ += json_[at_] == '\\' ? 2 : 1;
        const std::string_view raw = json_.substr(start, std::min(at_, json_.size()) - start);
        ++at_;
        return raw;
    }

    static int Hex4(std::string_view digits) {
        int value = 0;
        for (const char c : digits.substr(0, 4)) value = value * 16 + HexDigit(QLatin1Char(c));
        return value;
    }

    // The key as the parser reads it: escapes resolved, in UTF-16.
    static std::u16string KeyUnits(std::string_view raw) {
        std::u16string units;
        std::size_t i = 0;
        while (i < raw.size()) {
            const std::size_t escape = raw.find('\\', i);
            const std::string_view plain = raw.substr(i, escape - i);
            const QString text = QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size()));
            units.append(reinterpret_cast<const char16_t*>(text.utf16()),
                         static_cast<std::size_t>(text.size()));
            if (escape == std::string_view::npos || escape + 1 >= raw.size()) break;
            const char c = raw[escape + 1];
            i = escape + 2;
            switch (c) {
                case 'b': units += u'\b'; break;
                case 'f': units += u'\f'; break;
                case 'n': units += u'\n'; break;
                case 'r': units += u'\r'; break;
                case 't': units += u'\t'; break;
                case 'u':
                    units += static_cast<char16_t>(Hex4(raw.substr(i)));
                    i += 4;
                    break;
                default: units += static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        }
        return units;
    }

    static std::string KeyText(std::string_view raw) {
        const std::u16string units = KeyUnits(raw);
        return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
    }

    bool Value() {
        Blanks();
        if (at_ >= json_.size()) return true;
        const char c = json_[at_];
        if (c == '"') {
            String();
            return true;
        }
        if (c == '{' || c == '[') {
            ++at_;
            Blanks();
            const char close = c == '{' ? '}' : ']';
            std::unordered_set<std::u16string> keys;
            steps_.push_back({});
            for (qsizetype index = 0; at_ < json_.size() && json_[at_] != close; ++index) {
                Step& step = steps_.back();
                step.index = index;
                if (c == '{') {
                    step.key = String();
                    if (!keys.insert(KeyUnits(step.key)).second) return false;
                    Blanks();
                    ++at_;  // the colon
                }
                if (!Value()) return false;
                Blanks();
                if (at_ < json_.size() && json_[at_] == ',') ++at_;
                Blanks();
            }
            steps_.pop_back();
            ++at_;
            return true;
        }
        while (at_ < json_.size() &&
               std::string_view(",]} \t\n\r").find(json_[at_]) == std::string_view::npos) {
            ++at_;
        }
        return true;
    }

    std::string_view json_;
    std::size_t at_ = 0;
    std::vector<Step> steps_;
};

}  // namespace

bool FindRepeatedMember(std::string_view json, std::string& path) {
    return !RepeatedKeyFinder(json).Check(path);
}

}  // namespace kalvero
