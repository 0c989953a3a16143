// wsprintf.cpp: wsprintfA, the formatted printing of user32.
#include <windows.h>

#include "core/core_private.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// The platform's output limit, terminating NUL included.
constexpr std::size_t kOutputLimit = 1024;

// One conversion's flags, width and precision.
struct Field {
    bool left = false;
    bool zero = false;
    bool prefix = false;
    int width = 0;
    int precision = -1;
};

std::string digits(unsigned value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), set[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// A number's text with its sign, padded to the width.
void put_number(std::string& out, const Field& field, const std::string& sign, std::string body) {
    if (field.precision >= 0 && body.size() < static_cast<std::size_t>(field.precision)) {
        body.insert(0, field.precision - body.size(), '0');
    }
    const std::size_t length = sign.size() + body.size();
    const std::size_t pad = field.width > 0 && length < static_cast<std::size_t>(field.width)
                                ? field.width - length
                                : 0;
    if (field.left) {
        out += sign + body + std::string(pad, ' ');
    } else if (field.zero) {
        out += sign + std::string(pad, '0') + body;
    } else {
        out += std::string(pad, ' ') + sign + body;
    }
}

void put_text(std::string& out, const Field& field, const char* text, std::size_t length) {
    if (field.precision >= 0 && length > static_cast<std::size_t>(field.precision)) {
        length = field.precision;
    }
    const std::size_t pad = field.width > 0 && length < static_cast<std::size_t>(field.width)
                                ? field.width - length
                                : 0;
    if (!field.left) {
        out.append(pad, field.zero ? '0' : ' ');
    }
    out.append(text, length);
    if (field.left) {
        out.append(pad, ' ');
    }
}

// Formats byte by byte. The format is code page 932, but no trail byte of a double-byte character
// is below 0x40, so a '%' (0x25) is always a '%' of its own.
std::string format(const char* fmt, va_list args) {
    std::string out;
    for (const char* p = fmt; *p != '\0' && out.size() < kOutputLimit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        Field field;
        ++p;
        for (;; ++p) {
            if (*p == '-') {
                field.left = true;
            } else if (*p == '0') {
                field.zero = true;
            } else if (*p == '#') {
                field.prefix = true;
            } else {
                break;
            }
        }
        for (; *p >= '0' && *p <= '9'; ++p) {
            field.width = std::min(field.width * 10 + (*p - '0'), int(kOutputLimit));
        }
        if (*p == '.') {
            field.precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) {
                field.precision = std::min(field.precision * 10 + (*p - '0'), int(kOutputLimit));
            }
        }
        // 'l' and 'h' change nothing for the conversions here: int and long are both 32 bits on
        // the platform, and a short or a char comes as an int.
        while (*p == 'l' || *p == 'h') {
            ++p;
        }
        switch (*p) {
            case 'd':
            case 'i': {
                const int value = va_arg(args, int);
                // Unsigned arithmetic, so INT_MIN has a magnitude too.
                const unsigned magnitude =
                    value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
                put_number(out, field, value < 0 ? "-" : "", digits(magnitude, 10, false));
                break;
            }
            case 'u':
                put_number(out, field, "", digits(va_arg(args, unsigned), 10, false));
                break;
            case 'x':
            case 'X': {
                const unsigned value = va_arg(args, unsigned);
                const bool upper = *p == 'X';
                put_number(out, field, field.prefix && value != 0 ? (upper ? "0X" : "0x") : "",
                           digits(value, 16, upper));
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                put_text(out, field, &c, 1);
                break;
            }
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text == nullptr) {
                    text = "(null)";
                }
                put_text(out, field, text, std::strlen(text));
                break;
            }
            case '%':
                out += '%';
                break;
            case '\0':
                // A '%' that ends the format prints nothing.
                --p;
                break;
            default:
                // Layer difference: a conversion the layer does not know prints its letter.
                out += *p;
        }
    }
    if (out.size() >= kOutputLimit) {
        out.resize(kOutputLimit - 1);
    }
    return out;
}

} // namespace

// wsprintfA
// Writes at most 1024 bytes with the NUL: longer output is cut at 1023 bytes (and may so cut a
// double-byte character, as on the platform).
extern "C" int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    core::TraceCall trace("user32", "wsprintfA");
    trace.ptr(lpOut).str(lpFmt).raw("...");
    if (lpOut == nullptr || lpFmt == nullptr) {
        return trace.ret_num(0);
    }
    va_list args;
    va_start(args, lpFmt);
    const std::string text = format(lpFmt, args);
    va_end(args);
    std::memcpy(lpOut, text.data(), text.size());
    lpOut[text.size()] = '\0';
    return trace.ret_num(static_cast<int>(text.size()));
}
