// open_with.cpp: a Send To shortcut published as a desktop entry and an icon, so that file
// managers offer the program in their Open With menu.
#include "shell32/open_with.h"

#include "shell32/png.h"

#include "core/core_private.h"
#include "kernel32/kernel32_private.h"
#include "user32/user32_private.h"

#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace shell32 {
namespace {

// What the layer's media device plays: MIDI, WAV, MP3, Ogg Vorbis and FLAC, by the canonical
// names and the aliases that files still carry.
constexpr const char* kMimeTypes =
    "audio/midi;audio/x-midi;audio/sp-midi;audio/x-wav;audio/wav;audio/vnd.wave;audio/mpeg;"
    "audio/mp3;audio/x-mp3;audio/x-vorbis+ogg;audio/ogg;audio/vorbis;audio/flac;audio/x-flac;";

// Characters that make an argument need quotes, and those escaped inside them.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

// A string value's own escapes, applied over the whole value.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The icon, drawn from the running program's own icon resources, staged in the batch; nothing for
// another file. False when its file or folder can't be written.
bool stage_icon(const Shortcut& shortcut, const std::string& id, const std::string& data,
                core::FileBatch& batch) {
    if (!core::same_file(shortcut.icon_file, core::program_path())) {
        return true;
    }
    const user32::Icon* icon =
        user32::module_icon(kernel32::module_instance(), shortcut.icon_index);
    if (icon == nullptr) {
        return true;
    }
    // The theme's 32-pixel size when the group has it, else its largest square image.
    const user32::IconImage* best = nullptr;
    for (const user32::IconImage& image : icon->images) {
        if (image.width != image.height) {
            continue;
        }
        if (best == nullptr || image.width == 32 ||
            (best->width != 32 && image.width > best->width)) {
            best = &image;
        }
    }
    if (best == nullptr) {
        return true;
    }
    const std::string size = std::to_string(best->width);
    const std::string folder = data + "/icons/hicolor/" + size + "x" + size + "/apps";
    const std::string png = encode_png(*best);
    return png.empty() ||
           (kernel32::make_folders(folder) && batch.add(folder + "/" + id + ".png", png) == 0);
}

// Adds the entry to the folder's MIME cache, the index of the entries by type that GLib and the
// file managers built on it read (update-desktop-database would write the same); entries of other
// programs stay as they are.
bool register_types(const std::string& applications, const std::string& id,
                    core::FileBatch& batch) {
    const std::string cache = applications + "/mimeinfo.cache";
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_key_file_load_from_file(file, cache.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    const std::string entry = id + ".desktop";
    g_auto(GStrv) types = g_strsplit(kMimeTypes, ";", -1);
    for (char** type = types; *type != nullptr; type++) {
        if (**type == '\0') {
            continue;
        }
        gsize count = 0;
        g_auto(GStrv) listed =
            g_key_file_get_string_list(file, "MIME Cache", *type, &count, nullptr);
        if (listed != nullptr && g_strv_contains(listed, entry.c_str())) {
            continue;
        }
        std::vector<const char*> entries;
        for (gsize i = 0; i < count; i++) {
            entries.push_back(listed[i]);
        }
        entries.push_back(entry.c_str());
        g_key_file_set_string_list(file, "MIME Cache", *type, entries.data(), entries.size());
    }
    gsize length = 0;
    g_autofree char* text = g_key_file_to_data(file, &length, nullptr);
    return text != nullptr && batch.add(cache, std::string_view(text, length)) == 0;
}

// The program's words of an Exec line. GLib takes an entry for one it can start only when it finds
// the program by its Exec word before the field codes are expanded, so a path that holds "%"
// (written "%%") is never found; that program is started by sh, which is found, with the path as
// its argument, never as script: sh -c 'exec "$0" "$@"' <program> <file>.
bool program_of_exec(const std::string& program, std::string* out) {
    if (!exec_argument(program, out)) {
        return false;
    }
    if (program.find('%') != std::string::npos) {
        std::string script;
        exec_argument(R"(exec "$0" "$@")", &script);
        *out = "/bin/sh -c " + script + " " + *out;
    }
    return true;
}

} // namespace

bool exec_argument(std::string_view argument, std::string* out) {
    if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr)) {
        return false;
    }
    const bool quote =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string arg = quote ? "\"" : "";
    for (char c : argument) {
        if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) {
            arg += '\\';
        }
        arg += c == '%' ? "%%" : std::string(1, c);
    }
    if (quote) {
        arg += '"';
    }
    *out = escape_value(arg);
    return true;
}

std::string desktop_id(std::string_view name) {
    std::string id;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            id += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                   c == '.') {
            id += c;
        } else {
            id += '-';
        }
    }
    return id;
}

bool publish_shortcut(const Shortcut& shortcut, core::FileBatch& batch) {
    const std::string id = desktop_id(shortcut.name);
    std::string exec;
    std::string args;
    if (id.empty() || !program_of_exec(shortcut.target, &exec) ||
        (!shortcut.arguments.empty() && !exec_argument(shortcut.arguments, &args)) ||
        !g_utf8_validate(shortcut.name.c_str(), -1, nullptr) ||
        !g_utf8_validate(shortcut.description.c_str(), -1, nullptr)) {
        return false;
    }
    exec += args.empty() ? "" : " " + args;
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        escape_value(shortcut.name) + "\n";
    if (!shortcut.description.empty()) {
        entry += "Comment=" + escape_value(shortcut.description) + "\n";
    }
    entry += "Exec=" + exec +
             " %f\n"
             "Icon=" +
             id +
             "\n"
             "Terminal=false\n"
             // Offered under Open With; started from a menu it would have nothing to play.
             "NoDisplay=true\n"
             "Categories=AudioVideo;Audio;Player;\n"
             "MimeType=" +
             std::string(kMimeTypes) + "\n";

    const std::string data = kernel32::data_home();
    const std::string applications = data + "/applications";
    return kernel32::make_folders(applications) &&
           batch.add(applications + "/" + id + ".desktop", entry) == 0 &&
           register_types(applications, id, batch) && stage_icon(shortcut, id, data, batch);
}

bool publish_shortcut(const Shortcut& shortcut) {
    core::FileBatch batch;
    return publish_shortcut(shortcut, batch) && batch.commit() == 0;
}

} // namespace shell32
