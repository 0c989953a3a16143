// trace_log.h: the records of the platform calls a test makes, kept while the log lives, and the
// selections the tests compare field by field: the library, the call, the arguments, the result.
//
//     test_support::TraceLog log;
//     Shell_NotifyIconA(NIM_DELETE, NULL);
//     EXPECT_EQ(log.Count({"shell32", "Shell_NotifyIconA", {V::hex(NIM_DELETE), V::null()}}), 1u);
#pragma once

#include "core/core_private.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace core {

// A value or a record in a failed expectation: as the trace line writes it.
inline void PrintTo(const TraceValue& value, std::ostream* out) {
    *out << value.format();
}

inline void PrintTo(const TraceRecord& record, std::ostream* out) {
    *out << record.library << ": " << record.line();
}

} // namespace core

namespace test_support {

using V = core::TraceValue;
using Values = std::vector<core::TraceValue>;

// The calls a test means: those of a library (of one call of it, where named) whose arguments
// begin with args and, where given, whose result is result.
struct CallPattern {
    std::string library = {};
    std::string call = {};
    Values args = {};
    std::optional<core::TraceValue> result = {};

    bool matches(const core::TraceRecord& record) const {
        if (record.library != library || (!call.empty() && record.call != call) ||
            record.args.size() < args.size()) {
            return false;
        }
        for (std::size_t i = 0; i < args.size(); i++) {
            if (record.args[i] != args[i]) {
                return false;
            }
        }
        return !result || record.result == *result;
    }
};

// The names of the calls, in order.
inline std::vector<std::string> Names(const std::vector<core::TraceRecord>& records) {
    std::vector<std::string> names;
    for (const core::TraceRecord& record : records) {
        names.push_back(record.call);
    }
    return names;
}

class TraceLog {
  public:
    TraceLog() {
        core::set_trace_sink([this](const core::TraceRecord& record) { calls.push_back(record); });
    }
    ~TraceLog() { core::set_trace_sink(nullptr); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The calls that match one of the patterns, in order.
    std::vector<core::TraceRecord> Calls(std::initializer_list<CallPattern> patterns) const {
        std::vector<core::TraceRecord> out;
        for (const core::TraceRecord& record : calls) {
            for (const CallPattern& pattern : patterns) {
                if (pattern.matches(record)) {
                    out.push_back(record);
                    break;
                }
            }
        }
        return out;
    }

    std::size_t Count(const CallPattern& pattern) const { return Calls({pattern}).size(); }

    // The index of the first call at or after from that matches, or npos.
    std::size_t Find(const CallPattern& pattern, std::size_t from = 0) const {
        for (std::size_t i = from; i < calls.size(); i++) {
            if (pattern.matches(calls[i])) {
                return i;
            }
        }
        return std::string::npos;
    }

    // The MCI command strings sent, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const core::TraceRecord& record : Calls({{"winmm", "mciSendStringA"}})) {
            if (!record.args.empty() && record.args[0].kind == V::Kind::Text) {
                out.push_back(record.args[0].chars);
            }
        }
        return out;
    }

    // Every call since the log began, or since the test last cleared it.
    std::vector<core::TraceRecord> calls;
};

} // namespace test_support
