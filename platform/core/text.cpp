// text.cpp: code page 932 through glibc's iconv, and the user-defined codes that carry the
// characters the code page lacks.
#include "text.h"

#include "glib_owned.h"

#include <glib.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace core {
namespace {

// A character as the tables see it: a Unicode scalar value, or a value of the surrogate range,
// which no scalar takes: 0xDC80-0xDCFF is an invalid UTF-8 byte (0x80-0xFF) carried as it is, the
// rest a lone UTF-16 surrogate.
using Key = char32_t;
constexpr Key kReplacement = 0xFFFD;

bool is_surrogate(Key k) {
    return k >= 0xD800 && k <= 0xDFFF;
}
Key raw_byte_key(unsigned char b) {
    return 0xDC00 + b;
}
bool is_raw_byte_key(Key k) {
    return k >= 0xDC80 && k <= 0xDCFF;
}

// ---- UTF-8 and UTF-16 ----

void append_utf8(std::string& out, Key k) {
    if (is_raw_byte_key(k)) {
        out += static_cast<char>(k - 0xDC00);
        return;
    }
    if (is_surrogate(k) || k > 0x10FFFF) {
        k = kReplacement;
    }
    if (k < 0x80) {
        out += static_cast<char>(k);
    } else if (k < 0x800) {
        out += static_cast<char>(0xC0 | (k >> 6));
        out += static_cast<char>(0x80 | (k & 0x3F));
    } else if (k < 0x10000) {
        out += static_cast<char>(0xE0 | (k >> 12));
        out += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (k & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (k >> 18));
        out += static_cast<char>(0x80 | ((k >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((k >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (k & 0x3F));
    }
}

void append_utf16(std::u16string& out, Key k) {
    if (k > 0x10FFFF) {
        k = kReplacement;
    }
    if (k < 0x10000) {
        // A surrogate key is a lone unit and goes out as one: that is how it came in.
        out += static_cast<char16_t>(k);
    } else {
        k -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (k >> 10));
        out += static_cast<char16_t>(0xDC00 | (k & 0x3FF));
    }
}

// Strict UTF-8: overlong forms, encoded surrogates and values past U+10FFFF are invalid, and each
// byte of an invalid sequence becomes a raw-byte key of its own.
std::vector<Key> decode_utf8(std::string_view s) {
    std::vector<Key> keys;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            keys.push_back(b);
            ++i;
            continue;
        }
        // The sequence's length from its first byte, and the smallest value it may carry.
        const int len = (b & 0xE0) == 0xC0   ? 2
                        : (b & 0xF0) == 0xE0 ? 3
                        : (b & 0xF8) == 0xF0 ? 4
                                             : 0;
        constexpr Key kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        Key k = b & (0x7F >> len);
        bool ok = len > 0 && i + len <= s.size();
        for (int j = 1; ok && j < len; ++j) {
            const auto c = static_cast<unsigned char>(s[i + j]);
            ok = (c & 0xC0) == 0x80;
            k = (k << 6) | (c & 0x3F);
        }
        if (ok && k >= kMin[len] && k <= 0x10FFFF && !is_surrogate(k)) {
            keys.push_back(k);
            i += len;
        } else {
            keys.push_back(raw_byte_key(b));
            ++i;
        }
    }
    return keys;
}

std::vector<Key> decode_utf16(std::u16string_view s) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            keys.push_back(0x10000 + ((Key(u) - 0xD800) << 10) + (Key(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            keys.push_back(u);
        }
    }
    return keys;
}

// ---- iconv ----

// One open iconv descriptor, closed with its owner.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when any of it does not convert.
    std::optional<std::string> convert(std::string_view in) const {
        if (!ok()) {
            return std::nullopt;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 4 + 8, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = out.data();
        std::size_t dst_left = out.size();
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) ||
            src_left != 0) {
            return std::nullopt;
        }
        out.resize(out.size() - dst_left);
        return out;
    }

  private:
    iconv_t cd_;
};

const Iconv& to_cp932() {
    static const Iconv cd("CP932", "UTF-8");
    return cd;
}

const Iconv& from_cp932() {
    static const Iconv cd("UTF-8", "CP932");
    return cd;
}

// ---- code page 932 ----

bool is_trail_byte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The user-defined area: lead bytes 0xF0-0xF9, each with the 188 trail bytes. The platform maps it
// onto the private use area from U+E000 in the same order.
constexpr int kTrailsPerLead = 188;
constexpr int kUserCodes = 10 * kTrailsPerLead;
constexpr Key kPrivateUseBase = 0xE000;

bool is_user_lead(unsigned char b) {
    return b >= 0xF0 && b <= 0xF9;
}

int user_index(unsigned char lead, unsigned char trail) {
    return (lead - 0xF0) * kTrailsPerLead + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
}

std::string user_code(int index) {
    const int t = index % kTrailsPerLead;
    std::string code;
    code += static_cast<char>(0xF0 + index / kTrailsPerLead);
    code += static_cast<char>(t < 0x3F ? 0x40 + t : 0x41 + t);
    return code;
}

// Which character each user-defined code stands for. A code is bound once and stays bound for the
// life of the process, so a name converted twice gets the same bytes and converts back unchanged.
class UserArea {
  public:
    // The code's index for the key, bound now if it has none; nothing when the area is full.
    std::optional<int> index_for(Key k) {
        if (auto it = index_.find(k); it != index_.end()) {
            return it->second;
        }
        // A private-use character takes its own code when that is still free, so the platform's
        // mapping of the area holds wherever it can.
        if (k >= kPrivateUseBase && k < kPrivateUseBase + kUserCodes &&
            !key_.contains(static_cast<int>(k - kPrivateUseBase))) {
            return bind(k, static_cast<int>(k - kPrivateUseBase));
        }
        while (next_ < kUserCodes && key_.contains(next_)) {
            ++next_;
        }
        if (next_ == kUserCodes) {
            return std::nullopt;
        }
        return bind(k, next_);
    }

    // The character a code stands for. A free code stands for its private-use character.
    Key key_of(int index) const {
        auto it = key_.find(index);
        return it != key_.end() ? it->second : kPrivateUseBase + index;
    }

  private:
    int bind(Key k, int index) {
        index_[k] = index;
        key_[index] = k;
        return index;
    }
    std::unordered_map<Key, int> index_;
    std::unordered_map<int, Key> key_;
    int next_ = 0;
};

UserArea& user_area() {
    static UserArea area;
    return area;
}

// The character's own code page 932 bytes, when it has bytes that convert back to it. Characters
// that only map one way (U+00A5 to 0x5C, U+301C to 0x8160, ...) have none: 0x5C is the separator
// and 0x8160 reads back as U+FF5E, so the name would change. The private use area belongs to the
// user-defined codes and has none either.
std::optional<std::string> native_bytes(Key k) {
    if (k < 0x80) {
        return std::string(1, static_cast<char>(k));
    }
    if (is_surrogate(k) || (k >= kPrivateUseBase && k < kPrivateUseBase + kUserCodes)) {
        return std::nullopt;
    }
    std::string utf8;
    append_utf8(utf8, k);
    auto bytes = to_cp932().convert(utf8);
    if (!bytes || from_cp932().convert(*bytes) != utf8) {
        return std::nullopt;
    }
    return bytes;
}

enum class Quoting { None, Name };

std::string encode(const std::vector<Key>& keys, Quoting quoting) {
    std::string out;
    for (Key k : keys) {
        const bool reserved = quoting == Quoting::Name && (k == '"' || k == '\\');
        if (auto bytes = reserved ? std::nullopt : native_bytes(k)) {
            out += *bytes;
        } else if (auto index = user_area().index_for(k)) {
            out += user_code(*index);
        } else {
            // Layer difference: with all 1880 user-defined codes taken, a character gets the
            // platform's default character and no longer converts back.
            out += '?';
        }
    }
    return out;
}

enum class Separators { Keep, Slash };

std::vector<Key> decode(std::string_view s, Separators separators) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            keys.push_back(separators == Separators::Slash && b == '\\' ? Key('/') : Key(b));
            continue;
        }
        std::string_view code = s.substr(i, 1);
        if (is_lead_byte(b) && i + 1 < s.size() &&
            is_trail_byte(static_cast<unsigned char>(s[i + 1]))) {
            code = s.substr(i, 2);
            ++i;
            if (is_user_lead(b)) {
                keys.push_back(
                    user_area().key_of(user_index(b, static_cast<unsigned char>(code[1]))));
                continue;
            }
        }
        // Single bytes are half-width katakana; the rest of what iconv refuses (0x80, 0xA0,
        // 0xFD-0xFF, unassigned pairs, a lead byte alone) becomes U+FFFD.
        auto utf8 = from_cp932().convert(code);
        auto decoded = utf8 ? decode_utf8(*utf8) : std::vector<Key>{};
        keys.push_back(decoded.size() == 1 ? decoded[0] : kReplacement);
    }
    return keys;
}

std::string to_utf8(const std::vector<Key>& keys) {
    std::string out;
    for (Key k : keys) {
        append_utf8(out, k);
    }
    return out;
}

// The length of the character that starts at i: a lead byte with its trail is one.
std::size_t char_length(std::string_view s, std::size_t i) {
    return is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                   is_trail_byte(static_cast<unsigned char>(s[i + 1]))
               ? 2
               : 1;
}

} // namespace

std::string cp932_to_utf8(std::string_view cp932) {
    return to_utf8(decode(cp932, Separators::Keep));
}

std::string cp932_prefix(std::string_view cp932, std::size_t limit) {
    std::size_t end = 0;
    while (end < cp932.size() && end + char_length(cp932, end) <= limit) {
        end += char_length(cp932, end);
    }
    return std::string(cp932.substr(0, end));
}

std::string cp932_to_display_utf8(std::string_view cp932) {
    std::string out;
    for (Key k : decode(cp932, Separators::Keep)) {
        append_utf8(out, is_raw_byte_key(k) ? kReplacement : k);
    }
    return out;
}

std::string utf8_to_cp932(std::string_view utf8) {
    return encode(decode_utf8(utf8), Quoting::None);
}

std::string name_to_cp932(std::string_view utf8) {
    return encode(decode_utf8(utf8), Quoting::Name);
}

std::string path_to_fs(std::string_view cp932) {
    return to_utf8(decode(cp932, Separators::Slash));
}

std::u16string cp932_to_utf16(std::string_view cp932) {
    std::u16string out;
    for (Key k : decode(cp932, Separators::Keep)) {
        append_utf16(out, k);
    }
    return out;
}

std::string utf16_to_cp932(std::u16string_view utf16) {
    return encode(decode_utf16(utf16), Quoting::None);
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    for (Key k : decode_utf8(utf8)) {
        append_utf16(out, is_surrogate(k) ? kReplacement : k);
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    for (Key k : decode_utf16(utf16)) {
        append_utf8(out, is_surrogate(k) ? kReplacement : k);
    }
    return out;
}

bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    const GCharOwned valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

} // namespace core
