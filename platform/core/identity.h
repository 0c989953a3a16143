// identity.h: how the desktop knows the program: its name and its icon in the icon theme, as its
// desktop entry (res/linux/nalvo.desktop.in) names them. The layer tells the sound server and the
// tray these, since the program itself names nothing outside its windows.
#pragma once

namespace core {

inline constexpr const char* kAppName = "Nalvo";
inline constexpr const char* kAppIconName = "nalvo";

} // namespace core
