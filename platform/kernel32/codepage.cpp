// codepage.cpp: the ANSI code page (932) and conversions between it, UTF-8 and UTF-16.
#include <windows.h>

#include "core/core_private.h"
#include "kernel32/error.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr UINT kAnsiCodePage = 932;

enum class CodePage { Ansi, Utf8 };

// The code pages the layer has: the ANSI one (CP_ACP, CP_OEMCP or 932 itself) and UTF-8.
std::optional<CodePage> code_page(UINT cp) {
    if (cp == CP_ACP || cp == CP_OEMCP || cp == kAnsiCodePage) {
        return CodePage::Ansi;
    }
    if (cp == CP_UTF8) {
        return CodePage::Utf8;
    }
    return std::nullopt;
}

// The platform's output rule: a size of 0 asks for the count; a result that does not fit writes
// nothing and fails with ERROR_INSUFFICIENT_BUFFER.
template <class Out, class Text> int hand_out(const Text& text, Out* out, int size) {
    const int count = static_cast<int>(text.size());
    if (size == 0) {
        return count;
    }
    if (count > size) {
        kernel32::set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(Out));
    return count;
}

// A string argument as the trace shows it: without the NUL that a length of -1 takes.
std::string shown(std::string text) {
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

} // namespace

// MultiByteToWideChar
// Layer difference: the flags are not examined. Code page 932 never fails to convert: bytes that
// stand for no character become U+FFFD.
extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    const auto cp = code_page(CodePage);
    const bool valid = cp && lpMultiByteStr != nullptr && cbMultiByte != 0 && cbMultiByte >= -1 &&
                       cchWideChar >= 0 && (lpWideCharStr != nullptr || cchWideChar == 0);
    // A length of -1 takes the string with its NUL, so the count includes the NUL.
    std::string_view in;
    if (valid) {
        in = {lpMultiByteStr, cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1
                                                : static_cast<std::size_t>(cbMultiByte)};
    }
    core::TraceCall trace("kernel32", "MultiByteToWideChar");
    trace.num(CodePage).hex(dwFlags);
    if (valid && core::trace_active()) {
        trace.text(shown(*cp == CodePage::Ansi ? core::cp932_to_utf8(in) : std::string(in)));
    } else {
        trace.ptr(lpMultiByteStr);
    }
    trace.num(cbMultiByte).ptr(lpWideCharStr).num(cchWideChar);
    if (!valid) {
        kernel32::set_last_error(ERROR_INVALID_PARAMETER);
        return trace.ret_num(0);
    }
    const std::u16string wide =
        *cp == CodePage::Ansi ? core::cp932_to_utf16(in) : core::utf8_to_utf16(in);
    return trace.ret_num(hand_out(wide, lpWideCharStr, cchWideChar));
}

// WideCharToMultiByte
// Layer difference: a character code page 932 lacks gets a user-defined code (see core/text.h), so
// the default character is never used and *lpUsedDefaultChar is always FALSE.
extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    const auto cp = code_page(CodePage);
    const bool defaults_given = lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr;
    const bool valid = cp && lpWideCharStr != nullptr && cchWideChar != 0 && cchWideChar >= -1 &&
                       cbMultiByte >= 0 && (lpMultiByteStr != nullptr || cbMultiByte == 0) &&
                       !(*cp == CodePage::Utf8 && defaults_given);
    std::u16string_view in;
    if (valid) {
        const auto* wide = reinterpret_cast<const char16_t*>(lpWideCharStr);
        in = cchWideChar == -1
                 ? std::u16string_view(wide, std::char_traits<char16_t>::length(wide) + 1)
                 : std::u16string_view(wide, static_cast<std::size_t>(cchWideChar));
    }
    core::TraceCall trace("kernel32", "WideCharToMultiByte");
    trace.num(CodePage).hex(dwFlags);
    if (valid && core::trace_active()) {
        trace.text(shown(core::utf16_to_utf8(in)));
    } else {
        trace.ptr(lpWideCharStr);
    }
    trace.num(cchWideChar).ptr(lpMultiByteStr).num(cbMultiByte).ptr(lpDefaultChar);
    trace.ptr(lpUsedDefaultChar);
    if (!valid) {
        kernel32::set_last_error(ERROR_INVALID_PARAMETER);
        return trace.ret_num(0);
    }
    const std::string bytes =
        *cp == CodePage::Ansi ? core::utf16_to_cp932(in) : core::utf16_to_utf8(in);
    if (lpUsedDefaultChar != nullptr) {
        *lpUsedDefaultChar = FALSE;
    }
    return trace.ret_num(hand_out(bytes, lpMultiByteStr, cbMultiByte));
}

// GetACP
extern "C" UINT WINAPI GetACP(void) {
    return core::TraceCall("kernel32", "GetACP").ret_num(kAnsiCodePage);
}

// IsDBCSLeadByte: the lead bytes of code page 932's double-byte characters.
extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    const BOOL lead = core::is_lead_byte(TestChar) ? TRUE : FALSE;
    return core::TraceCall("kernel32", "IsDBCSLeadByte").hex(TestChar).ret_num(lead);
}
