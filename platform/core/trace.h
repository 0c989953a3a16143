// trace.h: the layer's diagnostic channel. With PLATFORM_TRACE=1 each platform call the program
// makes writes one line when it returns: trace:<library>: <Call>(<arguments>) = <result>.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace core {

// Lets a test see every trace line, whether or not PLATFORM_TRACE is set. Empty to remove.
using TraceSink = std::function<void(std::string_view library, std::string_view line)>;
void set_trace_sink(TraceSink sink);

// True when a line would go anywhere; callers skip formatting otherwise.
bool trace_active();

// One traced call: arguments are added in order, and ret() writes the line.
class TraceCall {
  public:
    TraceCall(const char* library, const char* call);
    TraceCall& str(const char* cp932);     // code page 932 text, written as quoted UTF-8, or NULL
    TraceCall& utf8(const char* text);     // UTF-8 text, quoted, or NULL
    TraceCall& hex(std::uintptr_t value);  // handles and flags
    TraceCall& num(long long value);       // other numbers
    TraceCall& ptr(const void* p);         // a pointer: hex, or NULL
    TraceCall& raw(std::string_view text); // anything already formatted
    void ret(std::string_view result);
    template <class T> T ret_num(T value) {
        if (active_) {
            ret(std::to_string(static_cast<long long>(value)));
        }
        return value;
    }
    template <class T> T ret_hex(T value);

  private:
    void sep();
    bool active_;
    const char* library_;
    std::string line_;
    bool first_ = true;
};

// A note beside the call records, for what no call shows (which tray took the icon): written as
// trace:<library>: <text>, with PLATFORM_TRACE=1 only. A test's sink sees call records alone.
bool trace_notes_active();
void trace_note(const char* library, std::string_view text);

// Why a call failed, for a user to read: written as err:<library>: <text> to standard error
// always, whatever PLATFORM_TRACE says; nothing else the layer writes starts with err:.
void error_line(const char* library, std::string_view text);

std::string hex_text(std::uintptr_t value);
std::string quoted_utf8(std::string_view utf8);

template <class T> T TraceCall::ret_hex(T value) {
    if (active_) {
        if constexpr (std::is_pointer_v<T>) {
            ret(value ? hex_text(reinterpret_cast<std::uintptr_t>(value)) : "NULL");
        } else if constexpr (std::is_signed_v<T>) {
            // A negative result (an HRESULT's failure) shows its own width, not a widened one.
            ret(hex_text(static_cast<std::uintptr_t>(static_cast<std::make_unsigned_t<T>>(value))));
        } else {
            ret(hex_text(static_cast<std::uintptr_t>(value)));
        }
    }
    return value;
}

} // namespace core
