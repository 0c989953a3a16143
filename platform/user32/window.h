// window.h: the layer's window table. A window the program never shows needs no X window.
#pragma once

#include <windows.h>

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
};

Window* window_from_handle(HWND window);
std::vector<HWND> top_level_windows();

} // namespace user32
