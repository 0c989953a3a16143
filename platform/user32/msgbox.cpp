// msgbox.cpp: MessageBoxA, shown by the desktop and waited for in the layer's modal loop.
#include "desktop.h"
#include "message.h"
#include "window.h"

#include "core/core_private.h"

#include <cstdio>
#include <memory>

namespace user32 {
namespace {

int message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (owner != nullptr && window_from_handle(owner) == nullptr) {
        return 0;
    }
    // The platform's caption for a null one.
    const std::string caption8 =
        core::cp932_to_display_utf8(caption != nullptr ? caption : "Error");
    const std::string text8 = core::cp932_to_display_utf8(text != nullptr ? text : "");
    // Shared with the desktop's callback, which may still come after a quit took the box down.
    auto answer = std::make_shared<int>(-1);
    if (!desktop().show_message_box(owner, caption8, text8, type,
                                    [answer](int result) { *answer = result; })) {
        // No display: one line to standard error, and 0, which no caller takes for a Yes.
        std::fprintf(stderr, "%s: %s\n", caption8.c_str(), text8.c_str());
        std::fflush(stderr);
        return 0;
    }
    // Note: a quit message that ends the loop takes the box down unanswered, and the result is
    // then 0.
    if (!run_modal_loop([&answer] { return *answer >= 0; }) && *answer < 0) {
        desktop().dismiss_message_box();
    }
    return *answer >= 0 ? *answer : 0;
}

} // namespace
} // namespace user32

// MessageBoxA: MB_OK and MB_YESNO, with MB_DEFBUTTON2 and MB_ICONERROR.
extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const int result = user32::message_box(hWnd, lpText, lpCaption, uType);
    return core::TraceCall("user32", "MessageBoxA")
        .ptr(hWnd)
        .str(lpText)
        .str(lpCaption)
        .hex(uType)
        .ret_num(result);
}
