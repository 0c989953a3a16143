// open_with.h: a shortcut saved into the Send To folder, published the way a freedesktop desktop
// offers "open with": a desktop entry in the user's applications folder and its icon as a PNG in
// the user's icon theme folder.
#pragma once

#include "core/core_private.h"

#include <string>
#include <string_view>

namespace shell32 {

// A shortcut as the file system names its parts (UTF-8).
struct Shortcut {
    std::string name;        // the shortcut's file name without ".lnk"
    std::string target;      // the program's path
    std::string arguments;   // the shortcut's arguments, one argument when not empty
    std::string description; // empty: no comment
    std::string icon_file;   // the file that holds the icon
    int icon_index = 0;
};

// Writes <data home>/applications/<id>.desktop, adds it to that folder's mimeinfo.cache, and
// writes <data home>/icons/hicolor/NxN/apps/<id>.png; <id> is the name in lower case. The entry
// takes one file (%f), so a file manager starts one copy for each file chosen. No type's default
// application is set. The files are staged in the batch, to be committed with the shortcut's own:
// false when the entry can't be made (the batch then holds the write's error, if one failed).
// The icon is only drawn when the icon file is the running program.
bool publish_shortcut(const Shortcut& shortcut, core::FileBatch& batch);
// The same, committed at once.
bool publish_shortcut(const Shortcut& shortcut);

// An argument for a desktop entry's Exec key: quoted and escaped by the Desktop Entry rules,
// ready to stand in the file. False for text that isn't UTF-8.
bool exec_argument(std::string_view argument, std::string* out);

// The desktop file's id for a shortcut name: ASCII letters in lower case, digits, "-", "_" and ".",
// anything else a "-".
std::string desktop_id(std::string_view name);

} // namespace shell32
