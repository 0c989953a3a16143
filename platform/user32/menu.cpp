// menu.cpp: menus as data, built from the menu template in the resources. Every change to an
// item is told to the observer, so a menu that is open on screen shows it at once.
#include "menu.h"

#include "desktop.h"
#include "handles.h"
#include "resources.h"

#include "core/core_private.h"

#include <cstring>
#include <map>

namespace user32 {
namespace {

// Keeps menus as trees in memory and finds them by handle for the menu calls below. LoadMenuA
// parses a template into such a tree, where each popup item owns its submenu and the table owns
// the root. A second map gives the address of every menu by handle, submenus included, and owns
// nothing. Calls that take an item resolve the handle first, then find the item by position or
// command, and an edit is announced after it is made. Handles must leave the second map before
// their tree is freed, or it would keep dangling pointers.
struct MenuTable {
    std::map<HMENU, std::unique_ptr<Menu>> top; // menus that own themselves
    std::map<HMENU, Menu*> all;                 // every live menu, submenus included
};

MenuTable& table() {
    static MenuTable t;
    return t;
}

// The menu is registered before anyone owns it for good. The raw pointer stays right because
// moving the unique_ptr doesn't move the Menu, but a caller that drops the menu must call forget
// first.
std::unique_ptr<Menu> new_menu() {
    auto m = std::make_unique<Menu>();
    m->handle = new_handle<HMENU>();
    table().all[m->handle] = m.get();
    return m;
}

// Reads the items of one level, up to the item marked MF_END; nested popups recurse.
bool read_items(const unsigned char* data, std::size_t size, std::size_t* at, Menu& menu,
                int depth) {
    // The root is depth 0, so eight levels of submenus are read below it and a ninth fails the
    // whole template. This bounds the recursion whatever the data holds.
    if (depth > 8) {
        return false;
    }
    for (;;) {
        if (*at + 2 > size) {
            return false;
        }
        UINT option = core::read_u16(data + *at);
        *at += 2;
        MenuItem item;
        // A popup has no identifier word in the template: its text follows the option word
        // directly, so reading one here would shift everything after it.
        if ((option & MF_POPUP) == 0) {
            if (*at + 2 > size) {
                return false;
            }
            item.id = core::read_u16(data + *at);
            *at += 2;
        }
        std::u16string text;
        for (;;) {
            if (*at + 2 > size) {
                return false;
            }
            char16_t c = static_cast<char16_t>(core::read_u16(data + *at));
            *at += 2;
            if (c == 0) {
                break;
            }
            text += c;
        }
        item.text = core::utf16_to_cp932(text);
        // MF_END is left out because it only marks the end of a level, and its value 0x80 is also
        // that of MF_HILITE. An option of 0x0090 (popup, last of its level) is kept as 0x0010.
        item.flags = option & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
        // A separator is stored as an item with neither text nor identifier.
        if ((option & MF_POPUP) == 0 && item.id == 0 && item.text.empty()) {
            item.flags |= MF_SEPARATOR;
        }
        if (option & MF_POPUP) {
            item.submenu = new_menu();
            // The offset is shared with the nested call, which leaves it just past the submenu's
            // last item, where this level goes on.
            if (!read_items(data, size, at, *item.submenu, depth + 1)) {
                // The half-read item is still added, so that forget can reach the submenu through
                // its parent and take its handle out of the table.
                menu.items.push_back(std::move(item));
                return false;
            }
        }
        menu.items.push_back(std::move(item));
        // Tested only after the submenu has been read: a popup that is last in its level carries
        // MF_END itself, yet its own items come first in the data.
        if (option & MF_END) {
            return true;
        }
    }
}

// Unregisters the handles of a whole tree by walking its items, so it must run while the tree is
// still alive. It frees nothing; that is left to the owner.
void forget(Menu& menu) {
    for (auto& item : menu.items) {
        if (item.submenu) {
            forget(*item.submenu);
        }
    }
    table().all.erase(menu.handle);
}

// The item the position or command names; with MF_BYCOMMAND the search goes into submenus.
struct Found {
    Menu* menu = nullptr;
    std::size_t index = 0;
};

// The result points into the menu that really holds the item, which may be a submenu of the one
// passed in. A null menu means not found. A position counts only within the given menu.
Found find_item(Menu& menu, UINT position, UINT flags) {
    if (flags & MF_BYPOSITION) {
        if (position < menu.items.size()) {
            return {&menu, position};
        }
        return {};
    }
    // MF_BYCOMMAND is 0, so it is what applies when MF_BYPOSITION is absent. The search goes depth
    // first in item order and the first match wins. Popups never match by themselves, and
    // separators are passed over, so looking for command 0 doesn't stop at one.
    for (std::size_t i = 0; i < menu.items.size(); i++) {
        MenuItem& item = menu.items[i];
        if (item.submenu) {
            if (Found f = find_item(*item.submenu, position, flags); f.menu) {
                return f;
            }
        } else if (item.id == position && !(item.flags & MF_SEPARATOR)) {
            return {&menu, i};
        }
    }
    return {};
}

// Call this after the item has its new values, with the menu that directly holds it and not the
// root the caller named.
void changed(Menu& menu, std::size_t index) {
    notify_menu_changed(menu, index);
}

} // namespace

Menu* menu_from_handle(HMENU menu) {
    auto it = table().all.find(menu);
    return it == table().all.end() ? nullptr : it->second;
}

HMENU menu_from_template(const unsigned char* data, std::size_t size) {
    // MENUITEMTEMPLATEHEADER: version 0 and the offset of the first item after the header.
    if (data == nullptr || size < 4 || core::read_u16(data) != 0) {
        return nullptr;
    }
    // The stored offset counts from the end of the 4-byte header, so 0 means the items start at
    // byte 4. An offset past the end is caught by the first bounds check in read_items.
    std::size_t at = 4 + core::read_u16(data + 2);
    auto menu = new_menu();
    if (!read_items(data, size, &at, *menu, 0)) {
        // The partial tree is freed on return, so its handles have to go first.
        forget(*menu);
        return nullptr;
    }
    // Copied out before the move, which leaves menu null.
    HMENU handle = menu->handle;
    table().top[handle] = std::move(menu);
    return handle;
}

} // namespace user32

using user32::Menu;

// LoadMenuA
extern "C" HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
    // Nothing is cached: each successful load builds a separate tree with new handles, so a change
    // to one doesn't show in another.
    user32::ResourceBytes r = user32::find_resource(hInstance, RT_MENU, lpMenuName);
    HMENU menu = user32::menu_from_template(r.data, r.size);
    return core::TraceCall("user32", "LoadMenuA").ptr(hInstance).resource(lpMenuName).ret_hex(menu);
}

// GetSubMenu
extern "C" HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    HMENU sub = nullptr;
    Menu* m = user32::menu_from_handle(hMenu);
    if (m != nullptr && nPos >= 0 && static_cast<std::size_t>(nPos) < m->items.size() &&
        m->items[static_cast<std::size_t>(nPos)].submenu) {
        // The submenu still belongs to its parent; its handle stops working when the root is
        // destroyed.
        sub = m->items[static_cast<std::size_t>(nPos)].submenu->handle;
    }
    return core::TraceCall("user32", "GetSubMenu").ptr(hMenu).num(nPos).ret_hex(sub);
}

// GetMenuItemCount
extern "C" int WINAPI GetMenuItemCount(HMENU hMenu) {
    Menu* m = user32::menu_from_handle(hMenu);
    // An unknown handle gives -1, which keeps it apart from an empty menu's 0.
    int n = m ? static_cast<int>(m->items.size()) : -1;
    return core::TraceCall("user32", "GetMenuItemCount").ptr(hMenu).ret_num(n);
}

// GetMenuItemID: -1 for a popup or a position past the end.
extern "C" UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    UINT id = static_cast<UINT>(-1);
    Menu* m = user32::menu_from_handle(hMenu);
    if (m != nullptr && nPos >= 0 && static_cast<std::size_t>(nPos) < m->items.size() &&
        !m->items[static_cast<std::size_t>(nPos)].submenu) {
        id = m->items[static_cast<std::size_t>(nPos)].id;
    }
    return core::TraceCall("user32", "GetMenuItemID").ptr(hMenu).num(nPos).ret_num(id);
}

// GetMenuStringA
extern "C" int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax,
                                     UINT flags) {
    int n = 0;
    Menu* m = user32::menu_from_handle(hMenu);
    if (m != nullptr) {
        if (auto f = user32::find_item(*m, uIDItem, flags); f.menu) {
            const std::string& text = f.menu->items[f.index].text;
            n = static_cast<int>(text.size());
            // Without a buffer the result is the full length in bytes. With one it is the number
            // copied, leaving room for the NUL: a 10-byte text and cchMax 5 copy 4 bytes and
            // return 4.
            if (lpString != nullptr && cchMax > 0) {
                n = std::min(n, cchMax - 1);
                std::memcpy(lpString, text.data(), static_cast<std::size_t>(n));
                lpString[n] = '\0';
            }
        }
    }
    return core::TraceCall("user32", "GetMenuStringA")
        .ptr(hMenu)
        .num(uIDItem)
        .ptr(lpString)
        .num(cchMax)
        .hex(flags)
        .ret_num(n);
}

// GetMenuState: the item's flags, or -1 when there is no such item.
extern "C" UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    UINT state = static_cast<UINT>(-1);
    if (Menu* m = user32::menu_from_handle(hMenu)) {
        if (auto f = user32::find_item(*m, uId, uFlags); f.menu) {
            // A popup can be found by position only; its MF_POPUP bit is hidden here, so it
            // reports just its other flags.
            state = f.menu->items[f.index].flags & ~static_cast<UINT>(MF_POPUP);
        }
    }
    return core::TraceCall("user32", "GetMenuState").ptr(hMenu).num(uId).hex(uFlags).ret_hex(state);
}

// CheckMenuItem: the previous check state, or -1 when there is no such item.
extern "C" DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    DWORD previous = static_cast<DWORD>(-1);
    if (Menu* m = user32::menu_from_handle(hMenu)) {
        if (auto f = user32::find_item(*m, uIDCheckItem, uCheck); f.menu) {
            user32::MenuItem& item = f.menu->items[f.index];
            previous = item.flags & MF_CHECKED;
            // uCheck holds both the way to look up the item and the new check state, so only its
            // MF_CHECKED bit is taken. Flags 0x1 (grayed) with uCheck 0x8 become 0x9 and 0 is
            // returned; uCheck 0 then restores 0x1 and returns 8.
            item.flags = (item.flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
            user32::changed(*f.menu, f.index);
        }
    }
    return core::TraceCall("user32", "CheckMenuItem")
        .ptr(hMenu)
        .num(uIDCheckItem)
        .hex(uCheck)
        .ret_hex(previous);
}

// ModifyMenuA: string and separator items; the new flags replace the old ones.
extern "C" BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                   LPCSTR lpNewItem) {
    BOOL ok = FALSE;
    Menu* m = user32::menu_from_handle(hMnu);
    if (m != nullptr && (uFlags & MF_POPUP) == 0) {
        // uPosition is matched against the old identifier, before it is replaced below. Items with
        // a submenu are refused, so no submenu is ever dropped with its handles still registered.
        if (auto f = user32::find_item(*m, uPosition, uFlags);
            f.menu && !f.menu->items[f.index].submenu) {
            user32::MenuItem& item = f.menu->items[f.index];
            item.id = static_cast<UINT>(uIDNewItem);
            item.flags = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
            item.text = (uFlags & MF_SEPARATOR) || lpNewItem == nullptr ? "" : lpNewItem;
            user32::changed(*f.menu, f.index);
            ok = TRUE;
        }
    }
    return core::TraceCall("user32", "ModifyMenuA")
        .ptr(hMnu)
        .num(uPosition)
        .hex(uFlags)
        .num(static_cast<long long>(uIDNewItem))
        .str((uFlags & MF_SEPARATOR) ? nullptr : lpNewItem)
        .ret_num(ok);
}

// DestroyMenu: the menu and its submenus; their handles are invalid afterwards.
extern "C" BOOL WINAPI DestroyMenu(HMENU hMenu) {
    BOOL ok = FALSE;
    auto& t = user32::table();
    // Only root menus are in this map, so a submenu's handle gives FALSE and its parent stays
    // whole.
    if (auto it = t.top.find(hMenu); it != t.top.end()) {
        // The handles are taken out first, because the erase frees the root and, through its
        // items, every submenu.
        user32::forget(*it->second);
        t.top.erase(it);
        ok = TRUE;
    }
    return core::TraceCall("user32", "DestroyMenu").ptr(hMenu).ret_num(ok);
}

// IsMenu
extern "C" BOOL WINAPI IsMenu(HMENU hMenu) {
    BOOL r = user32::menu_from_handle(hMenu) != nullptr;
    return core::TraceCall("user32", "IsMenu").ptr(hMenu).ret_num(r);
}
