// menu.h: menus as data. LoadMenuA builds them from the menu template in the resources; a change
// to a menu that is open on screen reaches the desktop at once.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace user32 {

struct Menu;

struct MenuItem {
    UINT flags = 0; // MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP
    UINT id = 0;
    std::string text; // code page 932
    std::unique_ptr<Menu> submenu;
};

struct Menu {
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
};

// The menu behind a handle, or null for a handle that is not (or no longer) a menu.
Menu* menu_from_handle(HMENU menu);

// Builds a menu from a standard menu template (MENUITEMTEMPLATEHEADER and items).
HMENU menu_from_template(const unsigned char* data, size_t size);

} // namespace user32
