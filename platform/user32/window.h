// window.h: the layer's window table. A window the program never shows needs no X window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace user32 {

struct Window {
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    std::string class_name;
    std::string title; // code page 932
    HINSTANCE instance = nullptr;
    HICON class_icon = nullptr;
    HWND parent = nullptr;
    DWORD style = 0;
    RECT rect{};
    bool destroyed = false;
    // A window the desktop shows (a dialog): GetWindowRect asks it where it is, MoveWindow moves
    // it. Unset for the windows that are never on screen.
    std::function<bool(RECT*)> query_rect;
    std::function<void(const RECT&)> moved;
};

Window* window_from_handle(HWND window);
std::vector<HWND> top_level_windows();

// Enters a window that the layer makes itself (a dialog, its controls) into the table, with no
// class and no WM_CREATE; returns its new handle.
HWND add_window(std::unique_ptr<Window> window);

// DestroyWindow: WM_DESTROY, then the window and its timers go.
BOOL destroy_window(HWND window);

} // namespace user32
