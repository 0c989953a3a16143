// identity.h: how the desktop knows the program: its name and its icon in the icon theme, as its
// desktop entry (res/linux/nalvo.desktop.in) names them. The layer tells the sound server, the
// tray and the media controls these, since the program itself names nothing outside its windows.
#pragma once

namespace core {

inline constexpr const char* kAppName = "Nalvo";
inline constexpr const char* kAppIconName = "nalvo";
// The desktop entry's name without ".desktop": the installed package's, or the per-user one the
// Send To folder's shortcut is published as.
inline constexpr const char* kAppDesktopEntry = "nalvo";

} // namespace core
