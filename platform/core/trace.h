// trace.h: the layer's diagnostic channel. Each platform call the program makes is a record when it
// returns: its library, its name, its arguments and its result. With PLATFORM_TRACE=1 each record
// is one line on standard error, trace:<library>: <Call>(<arguments>) = <result>; a test's sink
// gets the records themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace core {

// One value a record holds: an argument or the result.
struct TraceValue {
    enum class Kind {
        Null,    // a null pointer or string: NULL
        Text,    // a string, written quoted with \", \\ and \n escaped
        Number,  // a count, size or identifier, in decimal
        Hex,     // a handle, pointer or flags, in hex: 0x1f
        Void,    // the result of a call that returns nothing: void
        Written, // anything else, as the call wrote it (an identifier, a record, "...")
    };
    Kind kind = Kind::Void;
    std::string chars;       // Text: the string, UTF-8; Written: what the line shows
    long long number = 0;    // Number
    std::uintptr_t bits = 0; // Hex

    static TraceValue null() { return {Kind::Null, {}, 0, 0}; }
    static TraceValue text(std::string utf8) { return {Kind::Text, std::move(utf8), 0, 0}; }
    static TraceValue num(long long value) { return {Kind::Number, {}, value, 0}; }
    static TraceValue hex(std::uintptr_t value) { return {Kind::Hex, {}, 0, value}; }
    static TraceValue ptr(const void* p) {
        return p ? hex(reinterpret_cast<std::uintptr_t>(p)) : null();
    }
    static TraceValue none() { return {Kind::Void, {}, 0, 0}; }
    static TraceValue written(std::string as_written) {
        return {Kind::Written, std::move(as_written), 0, 0};
    }

    // The value as a trace line writes it.
    std::string format() const;

    bool operator==(const TraceValue&) const = default;
};

// One traced call.
struct TraceRecord {
    std::string library;
    std::string call;
    std::vector<TraceValue> args;
    TraceValue result;

    // The line after "trace:<library>: ": <Call>(<arguments>) = <result>.
    std::string line() const;

    bool operator==(const TraceRecord&) const = default;
};

// Lets a test see every record, whether or not PLATFORM_TRACE is set. Empty to remove.
using TraceSink = std::function<void(const TraceRecord& record)>;
void set_trace_sink(TraceSink sink);

// True when a record would go anywhere; callers skip gathering its values otherwise.
bool trace_active();

// One traced call: arguments are added in order, and a ret function ends the record.
class TraceCall {
  public:
    TraceCall(const char* library, const char* call);
    TraceCall& str(const char* cp932);      // code page 932 text, kept as UTF-8, or NULL
    TraceCall& utf8(const char* text);      // UTF-8 text, or NULL
    TraceCall& text(std::string utf8);      // UTF-8 text of a known length
    TraceCall& hex(std::uintptr_t value);   // handles and flags
    TraceCall& num(long long value);        // other numbers
    TraceCall& ptr(const void* p);          // a pointer: hex, or NULL
    TraceCall& resource(const char* cp932); // a resource's name: an identifier's number, or text
    TraceCall& raw(std::string as_written); // anything else, already formatted
    void ret(TraceValue result);
    void ret_void() { ret(TraceValue::none()); }
    template <class T> T ret_num(T value) {
        if (active_) {
            ret(TraceValue::num(static_cast<long long>(value)));
        }
        return value;
    }
    template <class T> T ret_hex(T value);

  private:
    TraceCall& add(TraceValue value);
    bool active_;
    TraceRecord record_;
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
            ret(TraceValue::ptr(value));
        } else if constexpr (std::is_signed_v<T>) {
            // A negative result (an HRESULT's failure) shows its own width, not a widened one.
            ret(TraceValue::hex(
                static_cast<std::uintptr_t>(static_cast<std::make_unsigned_t<T>>(value))));
        } else {
            ret(TraceValue::hex(static_cast<std::uintptr_t>(value)));
        }
    }
    return value;
}

} // namespace core
