// text.h: code page 932 at the layer's edges. Every string the program holds is code page 932;
// GTK, D-Bus and the file system get UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Code page 932 to UTF-8. Codes of the user-defined area that stand for characters the code page
// lacks (see below) give those characters back.
std::string cp932_to_utf8(std::string_view cp932);

// UTF-8 to code page 932. A character the code page lacks gets a code of the code page's
// user-defined area (0xF040-0xF9FC) for the life of the process, so the text converts back
// unchanged. Invalid UTF-8 bytes are kept the same way, one code each.
std::string utf8_to_cp932(std::string_view utf8);

// A name from outside (argv, the file system) as the program sees it. Besides the above, a double
// quote and a backslash get user-defined codes too: the program takes 0x22 as the command line's
// quote and 0x5C as a path separator, and neither may change what the name means.
std::string name_to_cp932(std::string_view utf8);

// A path the program built, for the file system: UTF-8, and each backslash character (never a
// byte: 0x5C is also the second byte of many double-byte characters) a slash.
std::string path_to_fs(std::string_view cp932);

// The longest start of the text, up to limit bytes, that ends at a whole character.
std::string cp932_prefix(std::string_view cp932, std::size_t limit);

// Code page 932 as text to show (a menu item, a box): UTF-8 that is always valid, each byte that
// was no text (an invalid UTF-8 byte carried in a name) a replacement character U+FFFD.
std::string cp932_to_display_utf8(std::string_view cp932);

// True for the first byte of a double-byte character of code page 932.
bool is_lead_byte(unsigned char b);

// UTF-16 for the wide calls.
std::u16string cp932_to_utf16(std::string_view cp932);
std::string utf16_to_cp932(std::u16string_view utf16);

// UTF-8 and UTF-16 for code page 65001: an invalid sequence or a lone surrogate becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// Text for D-Bus, which takes valid UTF-8 only: unchanged when valid, else each invalid sequence
// a replacement character U+FFFD.
std::string valid_utf8(std::string_view text);

} // namespace core
