// link_format.cpp: writes the binary shortcut format, field by field, little-endian.
#include "shell32/link_format.h"

#include <limits>

namespace shell32 {
namespace {

// Header and link-info constants of the format.
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kHasName = 0x00000004;
constexpr std::uint32_t kHasWorkingDir = 0x00000010;
constexpr std::uint32_t kHasArguments = 0x00000020;
constexpr std::uint32_t kHasIconLocation = 0x00000040;
constexpr std::uint32_t kIsUnicode = 0x00000080;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x00000001;
constexpr std::uint32_t kLinkInfoHeaderWithUnicode = 0x24;
constexpr std::uint32_t kVolumeIdSize = 0x10;
constexpr std::uint32_t kDriveFixed = 3;

class Writer {
  public:
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; i++) {
            out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; i++) {
            out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    void ansi_z(const std::string& s) {
        out_ += s;
        out_ += '\0';
    }
    void utf16(std::u16string_view s) {
        for (char16_t c : s) {
            u16(static_cast<std::uint16_t>(c));
        }
    }
    std::size_t size() const { return out_.size(); }
    std::string& text() { return out_; }

  private:
    std::string out_;
};

// LinkInfo with a volume and the local base path, in ANSI and in UTF-16, and an empty common
// path suffix. The volume is a fixed drive with no label or serial number: the layer's file
// system has no volumes.
std::string link_info(const LinkRecord& link) {
    const std::u16string& target16 = link.target;
    const std::uint32_t volume_at = kLinkInfoHeaderWithUnicode;
    const std::uint32_t path_at = volume_at + kVolumeIdSize + 1; // the empty label's NUL
    const std::uint32_t suffix_at =
        path_at + static_cast<std::uint32_t>(link.target_ansi.size()) + 1;
    std::uint32_t path16_at = suffix_at + 1;
    path16_at += path16_at % 2; // UTF-16 on an even offset
    const std::uint32_t suffix16_at =
        path16_at + static_cast<std::uint32_t>((target16.size() + 1) * 2);
    const std::uint32_t size = suffix16_at + 2;

    Writer w;
    w.u32(size);
    w.u32(kLinkInfoHeaderWithUnicode);
    w.u32(kVolumeIdAndLocalBasePath);
    w.u32(volume_at);
    w.u32(path_at);
    w.u32(0); // no network share
    w.u32(suffix_at);
    w.u32(path16_at);
    w.u32(suffix16_at);
    // VolumeID: size, drive type, serial number, label offset, the label.
    w.u32(kVolumeIdSize + 1);
    w.u32(kDriveFixed);
    w.u32(0);
    w.u32(kVolumeIdSize);
    w.ansi_z("");
    w.ansi_z(link.target_ansi);
    w.ansi_z(""); // the common path suffix
    if (w.size() % 2 != 0) {
        w.bytes("", 1);
    }
    w.utf16(target16);
    w.u16(0);
    w.u16(0); // the common path suffix in UTF-16
    return w.text();
}

bool fits(std::u16string_view s) {
    return s.size() <= std::numeric_limits<std::uint16_t>::max();
}

void string_data(Writer& w, std::u16string_view s) {
    w.u16(static_cast<std::uint16_t>(s.size()));
    w.utf16(s);
}

} // namespace

bool encode_link(const LinkRecord& link, std::string* bytes) {
    for (std::u16string_view s :
         {std::u16string_view(link.description), std::u16string_view(link.working_directory),
          std::u16string_view(link.arguments), std::u16string_view(link.icon_location)}) {
        if (!fits(s)) {
            return false;
        }
    }
    std::uint32_t flags = kIsUnicode;
    if (!link.target.empty()) {
        flags |= kHasLinkInfo;
    }
    if (!link.description.empty()) {
        flags |= kHasName;
    }
    if (!link.working_directory.empty()) {
        flags |= kHasWorkingDir;
    }
    if (!link.arguments.empty()) {
        flags |= kHasArguments;
    }
    if (!link.icon_location.empty()) {
        flags |= kHasIconLocation;
    }

    Writer w;
    w.u32(kHeaderSize);
    w.bytes(kShellLinkClsid, sizeof kShellLinkClsid);
    w.u32(flags);
    w.u32(link.file_attributes);
    w.u64(link.creation_time);
    w.u64(link.access_time);
    w.u64(link.write_time);
    w.u32(link.file_size);
    w.u32(static_cast<std::uint32_t>(link.icon_index));
    w.u32(link.show_command);
    w.u16(0); // no hot key
    w.u16(0);
    w.u32(0);
    w.u32(0);
    if (flags & kHasLinkInfo) {
        const std::string info = link_info(link);
        w.bytes(info.data(), info.size());
    }
    // The string data, in the format's order.
    if (flags & kHasName) {
        string_data(w, link.description);
    }
    if (flags & kHasWorkingDir) {
        string_data(w, link.working_directory);
    }
    if (flags & kHasArguments) {
        string_data(w, link.arguments);
    }
    if (flags & kHasIconLocation) {
        string_data(w, link.icon_location);
    }
    w.u32(0); // the terminal block: no extra data
    *bytes = std::move(w.text());
    return true;
}

} // namespace shell32
