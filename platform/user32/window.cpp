// window.cpp: window classes and the window table. The layer's windows have no X window: the
// program never shows one, and dialogs and menus are the GTK module's own.
#include "window.h"

#include "desktop.h"
#include "handles.h"
#include "queue.h"
#include "user32_private.h"

#include "core/core_private.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>

namespace user32 {
namespace {

// Keeps registered classes and live windows in two process-wide tables and implements the window
// API on top of them. A class has to be registered before create_window can find it; creation
// copies what it needs from the class, enters the window in the table, and only then sends
// WM_CREATE. Entry points that take a window handle look it up again on each call, so a handle
// whose window is gone simply fails. Destruction sends WM_DESTROY while the entry still exists,
// then drops the timers and erases it. The exported functions pass their arguments and results to
// core::TraceCall.
struct Class {
    std::string name;
    WNDCLASSA wc{};
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which bytes above 0x7F have where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Class names compare without regard to case, as on the platform.
std::map<std::string, Class>& classes() {
    static std::map<std::string, Class> c;
    return c;
}

// Owns the windows. Through unique_ptr a Window keeps its address while other entries come and go,
// until its own entry is erased.
std::map<HWND, std::unique_ptr<Window>>& windows() {
    static std::map<HWND, std::unique_ptr<Window>> w;
    return w;
}

// Returns 0 on failure: no name, a number in place of a name, no procedure, or a name already
// taken. A duplicate leaves the first registration as it was.
ATOM register_class(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpfnWndProc == nullptr) {
        return 0;
    }
    std::string key = lower(wc->lpszClassName);
    if (classes().count(key) != 0) {
        return 0; // ERROR_CLASS_ALREADY_EXISTS
    }
    Class c;
    c.name = wc->lpszClassName;
    c.wc = *wc;
    // These pointers belong to the caller and may not outlive the call. The name has been copied
    // above; the menu name is not kept.
    c.wc.lpszClassName = nullptr;
    c.wc.lpszMenuName = nullptr;
    classes()[key] = c;
    static ATOM next_atom = 0xC000;
    // Incremented first, so the first class gets 0xC001. The atom is not stored with the class,
    // which is why create_window refuses a number as class name.
    return ++next_atom;
}

HWND create_window(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                   LPVOID param) {
    if (class_name == nullptr || IS_INTRESOURCE(class_name)) {
        return nullptr;
    }
    auto cls = classes().find(lower(class_name));
    if (cls == classes().end()) {
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    HWND handle = new_handle<HWND>();
    w->handle = handle;
    w->proc = cls->second.wc.lpfnWndProc;
    w->class_name = cls->second.name;
    w->title = title ? title : "";
    w->instance = instance;
    w->class_icon = cls->second.wc.hIcon;
    w->parent = parent;
    w->style = style;
    w->rect = RECT{x, y, x + width, y + height};
    // The window must be in the table before WM_CREATE, so that its procedure can already use the
    // handle. After the move w is empty, and the code below works by handle.
    windows()[handle] = std::move(w);

    // Initialized by position, in the structure's own order: height comes before width and y
    // before x.
    CREATESTRUCTA cs{
        param, instance,   menu,    parent, height, width, y, x, static_cast<LONG>(style),
        title, class_name, ex_style};
    LRESULT r = send_message(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // A procedure refuses creation by returning -1 from WM_CREATE. The window still gets
    // WM_DESTROY, and its timers and entry are removed before the caller sees null.
    if (r == -1) {
        send_message(handle, WM_DESTROY, 0, 0);
        timers_drop_window(handle);
        windows().erase(handle);
        return nullptr;
    }
    return handle;
}

} // namespace

BOOL destroy_window(HWND handle) {
    Window* w = window_from_handle(handle);
    if (w == nullptr || w->destroyed) {
        return FALSE;
    }
    // Set before the message goes out: if the procedure calls DestroyWindow again while handling
    // WM_DESTROY, that call returns FALSE instead of starting over.
    w->destroyed = true;
    send_message(handle, WM_DESTROY, 0, 0);
    // Done after WM_DESTROY, so a timer the procedure sets while handling it is dropped as well.
    timers_drop_window(handle);
    windows().erase(handle);
    return TRUE;
}

// Takes ownership of a window built elsewhere, and gives it a new handle. Unlike create_window, it
// needs no class and sends no WM_CREATE.
HWND add_window(std::unique_ptr<Window> window) {
    HWND handle = new_handle<HWND>();
    window->handle = handle;
    windows()[handle] = std::move(window);
    return handle;
}

// The table keeps ownership, and the pointer is good only until the entry is erased. Code that
// sends a message in between should look the handle up again.
Window* window_from_handle(HWND window) {
    auto it = windows().find(window);
    return it == windows().end() ? nullptr : it->second.get();
}

// Returns a copy of the handles, in handle order, so a caller may destroy windows while going
// through it. Windows already being destroyed are left out.
std::vector<HWND> top_level_windows() {
    std::vector<HWND> out;
    for (auto& [h, w] : windows()) {
        if (w->parent == nullptr && !w->destroyed) {
            out.push_back(h);
        }
    }
    return out;
}

void reset_for_tests() {
    // Entries are erased directly, so no window procedure sees a WM_DESTROY.
    windows().clear();
    classes().clear();
    queue_reset();
    timers_reset();
}

} // namespace user32

using user32::Window;

// RegisterClassA
extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    ATOM a = user32::register_class(lpWndClass);
    return core::TraceCall("user32", "RegisterClassA").ptr(lpWndClass).ret_hex(a);
}

// CreateWindowExA
extern "C" HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                       HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                       LPVOID lpParam) {
    // The arguments are handed over before create_window runs, since WM_CREATE executes the
    // program's own code before there is a result.
    core::TraceCall call("user32", "CreateWindowExA");
    call.hex(dwExStyle)
        .str(IS_INTRESOURCE(lpClassName) ? nullptr : lpClassName)
        .str(lpWindowName)
        .hex(dwStyle)
        .num(X)
        .num(Y)
        .num(nWidth)
        .num(nHeight)
        .ptr(hWndParent)
        .ptr(hMenu)
        .ptr(hInstance)
        .ptr(lpParam);
    HWND w = user32::create_window(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth,
                                   nHeight, hWndParent, hMenu, hInstance, lpParam);
    return call.ret_hex(w);
}

// ShowWindow: the layer's windows are never mapped; only the style bit changes.
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    // The result is the visibility before the call: for a window created without WS_VISIBLE, a
    // first SW_SHOW returns FALSE and a second TRUE.
    BOOL was_visible = FALSE;
    if (Window* w = user32::window_from_handle(hWnd)) {
        was_visible = (w->style & WS_VISIBLE) != 0;
        if (nCmdShow == SW_HIDE) {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        } else {
            w->style |= WS_VISIBLE;
        }
    }
    return core::TraceCall("user32", "ShowWindow").ptr(hWnd).num(nCmdShow).ret_num(was_visible);
}

// DestroyWindow
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    core::TraceCall call("user32", "DestroyWindow");
    call.ptr(hWnd);
    return call.ret_num(user32::destroy_window(hWnd));
}

// IsWindow
extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    BOOL r = user32::window_from_handle(hWnd) != nullptr;
    return core::TraceCall("user32", "IsWindow").ptr(hWnd).ret_num(r);
}

// FindWindowA
extern "C" HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    HWND found = nullptr;
    // The first match in handle order wins. A null class or title matches any window; a given
    // title must match exactly, case included.
    for (HWND h : user32::top_level_windows()) {
        Window* w = user32::window_from_handle(h);
        bool class_ok =
            lpClassName == nullptr || user32::lower(w->class_name) == user32::lower(lpClassName);
        bool title_ok = lpWindowName == nullptr || w->title == lpWindowName;
        if (class_ok && title_ok) {
            found = h;
            break;
        }
    }
    return core::TraceCall("user32", "FindWindowA")
        .str(lpClassName)
        .str(lpWindowName)
        .ret_hex(found);
}

// GetWindowLongA
extern "C" LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    // An unknown window and an unsupported index both give 0.
    LONG r = 0;
    if (Window* w = user32::window_from_handle(hWnd)) {
        switch (nIndex) {
            case GWL_HINSTANCE:
                // Fits: every handle the layer hands out is below 2^32.
                r = static_cast<LONG>(reinterpret_cast<std::uintptr_t>(w->instance));
                break;
            case GWL_STYLE:
                r = static_cast<LONG>(w->style);
                break;
            default:
                break;
        }
    }
    return core::TraceCall("user32", "GetWindowLongA").ptr(hWnd).num(nIndex).ret_hex(r);
}

// GetWindowRect: the outer rectangle, the window manager's frame included.
extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    BOOL r = FALSE;
    if (Window* w = user32::window_from_handle(hWnd); w != nullptr && lpRect != nullptr) {
        // A window on screen is where the desktop shows it (the user may have moved it); any other
        // is where the layer last put it.
        if (w->query_rect) {
            // Writes into the stored rectangle, so the position read from the desktop also
            // replaces the one the layer had.
            w->query_rect(&w->rect);
        }
        *lpRect = w->rect;
        r = TRUE;
    }
    return core::TraceCall("user32", "GetWindowRect").ptr(hWnd).ptr(lpRect).ret_num(r);
}

// MoveWindow
// Note: a dialog on screen keeps its size; only its position follows.
extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    BOOL r = FALSE;
    if (Window* w = user32::window_from_handle(hWnd)) {
        // Takes a size and stores edges: X 10 with a width of 100 gives left 10 and right 110. The
        // rectangle is stored before the callback is told of it.
        w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
        if (w->moved) {
            w->moved(w->rect);
        }
        r = TRUE;
    }
    return core::TraceCall("user32", "MoveWindow")
        .ptr(hWnd)
        .num(X)
        .num(Y)
        .num(nWidth)
        .num(nHeight)
        .num(bRepaint)
        .ret_num(r);
}

// GetSystemMetrics: the primary screen from the X server; 0 without one.
extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    int width = 0;
    int height = 0;
    int r = 0;
    // Any other index gives 0 without asking the desktop.
    if ((nIndex == SM_CXSCREEN || nIndex == SM_CYSCREEN) &&
        user32::desktop().screen_size(&width, &height)) {
        r = nIndex == SM_CXSCREEN ? width : height;
    }
    return core::TraceCall("user32", "GetSystemMetrics").num(nIndex).ret_num(r);
}

// DefWindowProcA: WM_CLOSE destroys the window; nothing else is emulated.
extern "C" LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    core::TraceCall call("user32", "DefWindowProcA");
    call.ptr(hWnd).hex(Msg).hex(wParam).hex(static_cast<std::uintptr_t>(lParam));
    if (Msg == WM_CLOSE) {
        // The result is not needed: if the window is already being destroyed, destroy_window does
        // nothing and the answer is still 0.
        user32::destroy_window(hWnd);
    }
    return call.ret_num(static_cast<LRESULT>(0));
}
