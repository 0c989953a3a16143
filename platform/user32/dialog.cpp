// dialog.cpp: DialogBoxParamA and EndDialog. The dialog is laid out from its template in the
// resources, in dialog units converted with the template font's base units, shown by the desktop
// and run in the layer's modal loop; its procedure gets the messages a dialog gets.
#include "desktop.h"
#include "dialog_template.h"
#include "message.h"
#include "queue.h"
#include "resources.h"
#include "user32_private.h"
#include "window.h"

#include "core/core_private.h"

#include <algorithm>
#include <map>
#include <memory>

namespace user32 {
namespace {

struct Dialog {
    HWND handle = nullptr;
    DLGPROC proc = nullptr;
    std::unique_ptr<DesktopDialog> shown;
    bool ended = false;
    INT_PTR result = 0;
    std::vector<HWND> controls;
    std::vector<int> control_ids;
};

std::map<HWND, std::unique_ptr<Dialog>>& dialogs() {
    static std::map<HWND, std::unique_ptr<Dialog>> d;
    return d;
}

Dialog* dialog_from_handle(HWND handle) {
    auto it = dialogs().find(handle);
    return it == dialogs().end() ? nullptr : it->second.get();
}

// The dialog class's window procedure: the dialog procedure first; what it leaves (FALSE) gets
// the default dialog handling, of which the program needs only WM_CLOSE's IDCANCEL.
LRESULT CALLBACK dialog_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* d = dialog_from_handle(window);
    if (d == nullptr) {
        return 0;
    }
    const INT_PTR handled = d->proc(window, message, wParam, lParam);
    if (!handled && message == WM_CLOSE) {
        send_message(window, WM_COMMAND, IDCANCEL, 0);
    }
    return handled;
}

// MulDiv: a * b / c, rounded half away from zero.
int mul_div(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// The platform's Japanese faces, for which fontconfig alone would pick a Latin face: the IPA
// fonts have the same proportional and fixed-pitch pair.
std::string font_family(const std::u16string& face) {
    const std::string utf8 = core::utf16_to_utf8(face);
    if (utf8 == "ＭＳ Ｐゴシック" || utf8 == "MS PGothic") {
        return "IPAPGothic";
    }
    if (utf8 == "ＭＳ ゴシック" || utf8 == "MS Gothic") {
        return "IPAGothic";
    }
    return utf8;
}

// The dialog base units of a font: the average width of the letters, and the line's height.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

bool base_units(const std::string& family, int pixels, BaseUnits* units) {
    int letters = 0;
    int height = 0;
    if (!desktop().font_metrics(family, pixels, &letters, &height) || letters <= 0 || height <= 0) {
        return false;
    }
    // Half the width of the 52 letters per 26, rounded.
    units->x = (letters / 26 + 1) / 2;
    units->y = height;
    return true;
}

std::string text_of(const SzOrOrd& field) {
    return field.is_ordinal ? std::string() : core::utf16_to_utf8(field.text);
}

// What the desktop needs of one control; false for a control it does not show.
bool layout_control(const DialogItemTemplate& item, HINSTANCE instance, const BaseUnits& units,
                    const DialogLayout& dialog, DialogControl* control) {
    if (!item.window_class.is_ordinal) {
        return false; // the program uses the predefined classes by ordinal only
    }
    if (item.window_class.ordinal == kStaticClass && (item.style & SS_TYPEMASK) == SS_ICON) {
        control->kind = DialogControl::Kind::Icon;
        // The icon control names its icon resource; the control takes the icon's size.
        const LPCSTR name = item.title.is_ordinal ? MAKEINTRESOURCEA(item.title.ordinal) : nullptr;
        const Icon* icon = name != nullptr ? icon_from_handle(load_icon(instance, name)) : nullptr;
        control->icon = icon != nullptr && !icon->images.empty() ? &icon->images.front() : nullptr;
    } else if (item.window_class.ordinal == kStaticClass) {
        control->kind = DialogControl::Kind::Text;
    } else if (item.window_class.ordinal == kButtonClass) {
        control->kind = DialogControl::Kind::Button;
        control->is_default = (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    } else {
        return false;
    }
    control->id = item.id;
    control->text = text_of(item.title);
    const int x = mul_div(item.x, units.x, 4);
    const int y = mul_div(item.y, units.y, 8);
    int width = mul_div(item.cx, units.x, 4);
    int height = mul_div(item.cy, units.y, 8);
    if (control->icon != nullptr) {
        width = control->icon->width;
        height = control->icon->height;
    }
    control->wrap = width;
    // A control that reaches past the client area is clipped at its edge.
    control->rect =
        RECT{x, y, std::min(x + width, dialog.width), std::min(y + height, dialog.height)};
    return true;
}

struct Prepared {
    DialogLayout layout;
    std::vector<const DialogItemTemplate*> items; // beside layout.controls
    int focus_index = -1;                         // the first tab stop
    int x = 0;                                    // the template's position, in pixels
    int y = 0;
};

bool prepare(const DialogTemplate& t, HINSTANCE instance, Prepared* out) {
    DialogLayout& layout = out->layout;
    layout.caption = core::utf16_to_utf8(t.title);
    // Without DS_SETFONT the platform uses the system font; the program's template always names
    // its own.
    layout.font_family = font_family(t.face.empty() ? u"MS PGothic" : t.face);
    const int points = t.point_size != 0 ? t.point_size : 9;
    // Points at the platform's 96 pixels per inch.
    layout.font_pixels = mul_div(points, 96, 72);
    BaseUnits units;
    if (!base_units(layout.font_family, layout.font_pixels, &units)) {
        return false;
    }
    out->x = mul_div(t.x, units.x, 4);
    out->y = mul_div(t.y, units.y, 8);
    layout.width = mul_div(t.cx, units.x, 4);
    layout.height = mul_div(t.cy, units.y, 8);
    layout.close_box = (t.style & WS_SYSMENU) != 0;
    for (const DialogItemTemplate& item : t.items) {
        DialogControl control;
        if (!layout_control(item, instance, units, layout, &control)) {
            continue;
        }
        if (out->focus_index < 0 && (item.style & WS_TABSTOP) && (item.style & WS_VISIBLE)) {
            out->focus_index = static_cast<int>(layout.controls.size());
        }
        layout.controls.push_back(std::move(control));
        out->items.push_back(&item);
    }
    return true;
}

// The dialog's window and its controls' in the window table, the frame around the client area.
HWND make_windows(const DialogTemplate& t, const Prepared& p, HWND owner, HINSTANCE instance,
                  const RECT& extents, Dialog* d) {
    auto w = std::make_unique<Window>();
    w->proc = dialog_window_proc;
    w->class_name = "#32770"; // the platform's dialog class
    w->title = core::utf16_to_cp932(t.title);
    w->instance = instance;
    w->parent = nullptr;
    w->style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    // The template's position counts from the owner's corner.
    POINT corner{0, 0};
    if (Window* o = window_from_handle(owner)) {
        corner = POINT{o->rect.left, o->rect.top};
    }
    const int width = p.layout.width + extents.left + extents.right;
    const int height = p.layout.height + extents.top + extents.bottom;
    const int x = corner.x + p.x;
    const int y = corner.y + p.y;
    w->rect = RECT{x, y, x + width, y + height};
    HWND handle = add_window(std::move(w));
    for (size_t i = 0; i < p.layout.controls.size(); i++) {
        auto c = std::make_unique<Window>();
        const DialogItemTemplate& item = *p.items[i];
        c->class_name = item.window_class.ordinal == kButtonClass ? "Button" : "Static";
        c->title = item.title.is_ordinal ? std::string() : core::utf16_to_cp932(item.title.text);
        c->instance = instance;
        c->parent = handle;
        c->style = item.style;
        c->rect = p.layout.controls[i].rect;
        d->controls.push_back(add_window(std::move(c)));
        d->control_ids.push_back(p.layout.controls[i].id);
    }
    return handle;
}

INT_PTR dialog_box(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    if (proc == nullptr || (owner != nullptr && window_from_handle(owner) == nullptr)) {
        return -1;
    }
    const ResourceBytes bytes = find_resource(instance, RT_DIALOG, name);
    const std::optional<DialogTemplate> t = read_dialog_template(bytes.data, bytes.size);
    Prepared p;
    if (!t || !prepare(*t, instance, &p)) {
        return -1;
    }
    auto owned = std::make_unique<Dialog>();
    Dialog* d = owned.get();
    d->proc = proc;
    DialogEvents events;
    // The user's input reaches the dialog procedure through the queue, as the platform's
    // controls' notifications reach it through the dialog's own message handling.
    events.command = [d](int id) {
        // A button's command names the button; Escape's names none.
        LPARAM from = 0;
        for (size_t i = 0; i < d->controls.size(); i++) {
            if (d->control_ids[i] == id) {
                from = static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(d->controls[i]));
            }
        }
        post_internal(d->handle, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)), from);
    };
    events.close = [d] { post_internal(d->handle, WM_CLOSE, 0, 0); };
    d->shown = desktop().create_dialog(p.layout, std::move(events));
    if (!d->shown) {
        return -1;
    }
    HWND handle = make_windows(*t, p, owner, instance, d->shown->frame_extents(), d);
    d->handle = handle;
    dialogs()[handle] = std::move(owned);
    Window* w = window_from_handle(handle);
    w->query_rect = [d](RECT* rect) { return d->shown && d->shown->frame_rect(rect); };
    w->moved = [d](const RECT& rect) {
        if (d->shown) {
            d->shown->move(rect.left, rect.top);
        }
    };
    d->shown->move(w->rect.left, w->rect.top);

    // WM_INITDIALOG before the dialog shows, so it first shows where the procedure put it; TRUE
    // gives the focus to the first tab stop.
    HWND focus = p.focus_index >= 0 ? d->controls[static_cast<size_t>(p.focus_index)] : nullptr;
    const LRESULT set_focus =
        send_message(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!d->ended && d->shown) {
        const int focus_id = set_focus && p.focus_index >= 0
                                 ? p.layout.controls[static_cast<size_t>(p.focus_index)].id
                                 : 0;
        d->shown->show(focus_id);
        // Note: a quit message that ends the loop takes the dialog down, and the result is 0; so
        // does a DestroyWindow of the dialog.
        run_modal_loop([d, handle] { return d->ended || window_from_handle(handle) == nullptr; });
    }
    const INT_PTR result = d->ended ? d->result : 0;
    d->shown.reset();
    for (HWND c : d->controls) {
        destroy_window(c);
    }
    destroy_window(handle);
    dialogs().erase(handle);
    return result;
}

BOOL end_dialog(HWND handle, INT_PTR result) {
    Dialog* d = dialog_from_handle(handle);
    if (d == nullptr) {
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    // The dialog goes from the screen at once; its window goes when its loop has ended.
    d->shown.reset();
    return TRUE;
}

} // namespace
} // namespace user32

// DialogBoxParamA: a modal dialog from a standard dialog template; returns EndDialog's result, or
// -1 when it can't be made (no template, no display).
// Note: the owner is not disabled while the dialog runs; the layer's windows take no input of
// their own, and their posted messages and timers go on as they do on the platform.
extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam) {
    const INT_PTR result =
        user32::dialog_box(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam);
    return core::TraceCall("user32", "DialogBoxParamA")
        .ptr(hInstance)
        .resource(lpTemplateName)
        .ptr(hWndParent)
        .ptr(reinterpret_cast<const void*>(lpDialogFunc))
        .hex(static_cast<std::uintptr_t>(dwInitParam))
        .ret_num(result);
}

// EndDialog
extern "C" BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    const BOOL ok = user32::end_dialog(hDlg, nResult);
    return core::TraceCall("user32", "EndDialog").ptr(hDlg).num(nResult).ret_num(ok);
}
