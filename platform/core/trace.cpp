// trace.cpp: formatting and writing of trace lines.
#include "trace.h"

#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace core {
namespace {

TraceSink& sink() {
    static TraceSink s;
    return s;
}

bool env_enabled() {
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

TraceCall::TraceCall(const char* library, const char* call)
    : active_(trace_active()), library_(library) {
    if (active_) {
        line_ = call;
        line_ += '(';
    }
}

void TraceCall::sep() {
    if (!first_) {
        line_ += ", ";
    }
    first_ = false;
}

TraceCall& TraceCall::str(const char* cp932) {
    if (active_) {
        sep();
        line_ += cp932 ? quoted_utf8(cp932_to_utf8(cp932)) : "NULL";
    }
    return *this;
}

TraceCall& TraceCall::utf8(const char* text) {
    if (active_) {
        sep();
        line_ += text ? quoted_utf8(text) : "NULL";
    }
    return *this;
}

TraceCall& TraceCall::hex(std::uintptr_t value) {
    if (active_) {
        sep();
        line_ += hex_text(value);
    }
    return *this;
}

TraceCall& TraceCall::num(long long value) {
    if (active_) {
        sep();
        line_ += std::to_string(value);
    }
    return *this;
}

TraceCall& TraceCall::ptr(const void* p) {
    if (active_) {
        sep();
        line_ += p ? hex_text(reinterpret_cast<std::uintptr_t>(p)) : "NULL";
    }
    return *this;
}

TraceCall& TraceCall::raw(std::string_view text) {
    if (active_) {
        sep();
        line_ += text;
    }
    return *this;
}

void TraceCall::ret(std::string_view result) {
    if (!active_) {
        return;
    }
    line_ += ") = ";
    line_ += result;
    if (sink()) {
        sink()(library_, line_);
    }
    if (env_enabled()) {
        std::fprintf(stderr, "trace:%s: %s\n", library_, line_.c_str());
    }
}

} // namespace core
