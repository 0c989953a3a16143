// notifyicon.cpp: Shell_NotifyIconA. The record, the table of icons (known by window and
// identifier), and the choice of a tray for each icon at NIM_ADD.
#include <shellapi.h>

#include "notifyicon_backend.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <cstring>
#include <map>
#include <utility>

namespace shell32 {
namespace {

using Key = std::pair<HWND, UINT>;

struct Entry {
    TrayIconData data;
    UINT callback = 0; // the callback message; clicks are dropped until NIF_MESSAGE sets one
    bool has_callback = false;
    std::unique_ptr<TrayIcon> icon;
};

struct State {
    std::unique_ptr<Trays> trays;
    std::map<Key, Entry> icons;
};

State& state() {
    static State s;
    return s;
}

// The tray tells of a click: the window gets the callback message, identifier in wParam and the
// mouse message in lParam (the first version's form). Posted, not sent: the tray host has been
// answered already, and the popup that a press opens runs a modal loop of its own.
void deliver_click(Key key, UINT mouse_message) {
    auto it = state().icons.find(key);
    if (it == state().icons.end() || !it->second.has_callback) {
        return;
    }
    // A window already gone gets nothing; a null window would be a message to the thread.
    if (key.first != nullptr) {
        user32::post_internal(key.first, it->second.callback, key.second, mouse_message);
    }
}

std::vector<user32::IconImage> images_of(HICON icon) {
    const user32::Icon* found = user32::icon_from_handle(icon);
    return found ? found->images : std::vector<user32::IconImage>{};
}

// Takes the fields of the record that its flags select.
void apply(const NOTIFYICONDATAA& record, Entry& entry) {
    if (record.uFlags & NIF_MESSAGE) {
        entry.callback = record.uCallbackMessage;
        entry.has_callback = true;
    }
    if (record.uFlags & NIF_ICON) {
        entry.data.images = images_of(record.hIcon);
        entry.data.app_images = images_of(user32::class_icon(record.hWnd));
    }
    if (record.uFlags & NIF_TIP) {
        // The field need not be terminated: at most its 64 bytes count.
        std::size_t length = strnlen(record.szTip, sizeof record.szTip);
        entry.data.tip = core::cp932_to_utf8(std::string_view(record.szTip, length));
    }
}

// What the host can do decides, never the desktop's name: where a StatusNotifierItem host is
// registered, the item, whose menu the host draws (Wayland panels, GNOME's extension, Plasma and
// the panels of the X desktops alike); where only a system tray manager owns the tray selection,
// the XEmbed icon, whose popup is the layer's own. The trace's note says which and why, since no
// call record shows that.
std::unique_ptr<TrayIcon> show(const Entry& entry, Key key) {
    TrayClick click = [key](UINT message) { deliver_click(key, message); };
    if (auto icon = trays().status_notifier->add(entry.data, click)) {
        if (core::trace_notes_active()) {
            core::trace_note("shell32",
                             "tray: StatusNotifierItem (" + icon->host() + ", host registered)");
        }
        return icon;
    }
    if (auto icon = trays().xembed->add(entry.data, click)) {
        if (core::trace_notes_active()) {
            core::trace_note("shell32",
                             "tray: XEmbed (" + icon->host() + ", no StatusNotifierItem host)");
        }
        return icon;
    }
    core::trace_note("shell32", "tray: none (no StatusNotifierItem host, no tray selection owner)");
    return nullptr;
}

BOOL add(const NOTIFYICONDATAA& record) {
    Key key{record.hWnd, record.uID};
    if (state().icons.count(key) != 0) {
        return FALSE;
    }
    Entry entry;
    entry.data.window = record.hWnd;
    entry.data.id = record.uID;
    apply(record, entry);
    entry.icon = show(entry, key);
    if (!entry.icon) {
        return FALSE;
    }
    state().icons.emplace(key, std::move(entry));
    return TRUE;
}

BOOL modify(const NOTIFYICONDATAA& record) {
    auto it = state().icons.find({record.hWnd, record.uID});
    if (it == state().icons.end()) {
        return FALSE;
    }
    apply(record, it->second);
    it->second.icon->update(it->second.data);
    return TRUE;
}

BOOL remove(const NOTIFYICONDATAA& record) {
    // The icon goes from the tray before it leaves the table, so no click can come in between.
    auto it = state().icons.find({record.hWnd, record.uID});
    if (it == state().icons.end()) {
        return FALSE;
    }
    it->second.icon.reset();
    state().icons.erase(it);
    return TRUE;
}

std::string describe(const NOTIFYICONDATAA& record) {
    std::string tip(record.szTip, strnlen(record.szTip, sizeof record.szTip));
    return "{cbSize=" + std::to_string(record.cbSize) +
           ", hWnd=" + core::hex_text(reinterpret_cast<std::uintptr_t>(record.hWnd)) +
           ", uID=" + std::to_string(record.uID) + ", uFlags=" + core::hex_text(record.uFlags) +
           ", uCallbackMessage=" + std::to_string(record.uCallbackMessage) +
           ", hIcon=" + core::hex_text(reinterpret_cast<std::uintptr_t>(record.hIcon)) +
           ", szTip=" + core::quoted_utf8(core::cp932_to_utf8(tip)) + "}";
}

} // namespace

Trays& trays() {
    if (!state().trays) {
        state().trays = std::make_unique<Trays>(Trays{make_sni_tray(), make_xembed_tray()});
    }
    return *state().trays;
}

void set_trays(std::unique_ptr<Trays> replacement) {
    // The icons go first: they belong to the trays being replaced.
    state().icons.clear();
    state().trays = std::move(replacement);
}

} // namespace shell32

// Shell_NotifyIconA. Only the first version of the record is read: a cbSize of 88 or more takes
// the fields of that version, a smaller one is refused (the layer's choice; the platform does not
// document it). Other messages than add, modify and delete are refused.
extern "C" BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    core::TraceCall call("shell32", "Shell_NotifyIconA");
    call.hex(dwMessage);
    if (lpData == nullptr) {
        call.ptr(nullptr);
    } else if (core::trace_active()) {
        call.raw(shell32::describe(*lpData)); // the record's text is made only for a trace line
    }
    BOOL ok = FALSE;
    try {
        if (lpData != nullptr && lpData->cbSize >= NOTIFYICONDATAA_V1_SIZE) {
            switch (dwMessage) {
                case NIM_ADD:
                    ok = shell32::add(*lpData);
                    break;
                case NIM_MODIFY:
                    ok = shell32::modify(*lpData);
                    break;
                case NIM_DELETE:
                    ok = shell32::remove(*lpData);
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        ok = FALSE; // out of memory: the documented failure, never an exception
    }
    return call.ret_num(ok);
}
