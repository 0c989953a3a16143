// trace.cpp: the records of traced calls, and their lines.
#include "trace.h"

#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace core {
namespace {

// Gathers one traced call at a time and gives it out when the call returns. A TraceCall settles in
// its constructor whether it is active; if so, its adders append values in the order they are
// called, and ret fills in the result, hands the record to the sink and prints its line, each only
// where wanted. The sink is one object for the whole process, shared by the functions here.
TraceSink& sink() {
    static TraceSink s;
    return s;
}

bool env_enabled() {
    // Read once, at first use: changing the variable later has no effect. Only the exact text 1
    // turns tracing on.
    static const bool enabled = [] {
        const char* v = std::getenv("PLATFORM_TRACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

} // namespace

void set_trace_sink(TraceSink s) {
    sink() = std::move(s);
}

bool trace_active() {
    return env_enabled() || static_cast<bool>(sink());
}

bool trace_notes_active() {
    return env_enabled();
}

void trace_note(const char* library, std::string_view text) {
    if (env_enabled()) {
        // The view need not end in a null byte, so its length goes along as the precision.
        std::fprintf(stderr, "trace:%s: %.*s\n", library, static_cast<int>(text.size()),
                     text.data());
    }
}

void error_line(const char* library, std::string_view text) {
    std::fprintf(stderr, "err:%s: %.*s\n", library, static_cast<int>(text.size()), text.data());
}

std::string hex_text(std::uintptr_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
    return buf;
}

std::string quoted_utf8(std::string_view utf8) {
    std::string out = "\"";
    // Going byte by byte cannot split a UTF-8 character, whose bytes beyond ASCII are all 0x80 or
    // above. Code page 932 text must be converted first, as 0x5C can be a second byte there.
    for (char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string TraceValue::format() const {
    switch (kind) {
        case Kind::Null:
            return "NULL";
        case Kind::Text:
            return quoted_utf8(chars);
        case Kind::Number:
            return std::to_string(number);
        case Kind::Hex:
            return hex_text(bits);
        case Kind::Void:
            return "void";
        case Kind::Written:
            break;
    }
    return chars;
}

std::string TraceRecord::line() const {
    std::string out = call + "(";
    for (std::size_t i = 0; i < args.size(); i++) {
        // Arguments 3 and a null string with a void result give Call(3, NULL) = void.
        out += (i == 0 ? "" : ", ") + args[i].format();
    }
    return out + ") = " + result.format();
}

TraceCall::TraceCall(const char* library, const char* call) : active_(trace_active()) {
    if (active_) {
        record_.library = library;
        record_.call = call;
    }
}

TraceCall& TraceCall::add(TraceValue value) {
    if (active_) {
        record_.args.push_back(std::move(value));
    }
    return *this;
}

TraceCall& TraceCall::str(const char* cp932) {
    // add checks this too, but only after the text would have been converted.
    if (!active_) {
        return *this;
    }
    return add(cp932 ? TraceValue::text(cp932_to_utf8(cp932)) : TraceValue::null());
}

TraceCall& TraceCall::utf8(const char* text) {
    if (!active_) {
        return *this;
    }
    return add(text ? TraceValue::text(text) : TraceValue::null());
}

TraceCall& TraceCall::text(std::string utf8) {
    return add(TraceValue::text(std::move(utf8)));
}

TraceCall& TraceCall::hex(std::uintptr_t value) {
    return add(TraceValue::hex(value));
}

TraceCall& TraceCall::num(long long value) {
    return add(TraceValue::num(value));
}

TraceCall& TraceCall::ptr(const void* p) {
    return add(TraceValue::ptr(p));
}

TraceCall& TraceCall::resource(const char* cp932) {
    // An identifier (MAKEINTRESOURCE) is a name below 0x10000, never a pointer.
    const auto bits = reinterpret_cast<std::uintptr_t>(cp932);
    // A null pointer also lands here and is recorded as the number 0, not as NULL.
    if (bits < 0x10000) {
        return num(static_cast<long long>(bits));
    }
    return str(cp932);
}

TraceCall& TraceCall::raw(std::string as_written) {
    return add(TraceValue::written(std::move(as_written)));
}

void TraceCall::ret(TraceValue result) {
    if (!active_) {
        return;
    }
    record_.result = std::move(result);
    // The call may be active through the environment alone, and calling an empty std::function
    // throws.
    if (sink()) {
        sink()(record_);
    }
    if (env_enabled()) {
        std::fprintf(stderr, "trace:%s: %s\n", record_.library.c_str(), record_.line().c_str());
    }
}

} // namespace core
