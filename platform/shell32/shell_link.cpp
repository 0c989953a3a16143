// shell_link.cpp: the shell link object, CLSID_ShellLink, through IShellLinkA and IPersistFile.
// It keeps what the setters give it and writes the binary shortcut format on Save; a shortcut
// saved into the user's Send To folder is also published as a desktop entry. COM makes it through
// ole32's table of classes, which this file enters it in.
#include <shlobj.h>

#include "shell32/folders.h"
#include "shell32/link_format.h"
#include "shell32/open_with.h"

#include "core/core_private.h"
#include "kernel32/kernel32_private.h"
#include "ole32/ole32_private.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace shell32 {
namespace {

constexpr int kNoIcon = -1;

HRESULT from_errno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return E_ACCESSDENIED;
        case ENOENT:
        case ENOTDIR:
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case ENAMETOOLONG:
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        default:
            return E_FAIL;
    }
}

std::uint64_t ticks(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// A string the object hands back: copied whole when it fits with its NUL, else cut to fit.
HRESULT hand_out(const std::string& text, LPSTR out, int size) {
    if (out == nullptr || size <= 0) {
        return E_INVALIDARG;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return S_OK;
}

// The object's texts are kept as the program gave them: code page 932, paths with its separators.
// COM counts its references: the object deletes itself when the last one is released.
class ShellLink final : public IShellLinkA, public IPersistFile {
  public:
    // ---- IUnknown ----

    // IUnknown::QueryInterface: IUnknown and IShellLinkA are one face, IPersist and IPersistFile
    // the other.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        core::TraceCall trace("shell32", "IUnknown::QueryInterface");
        if (core::trace_active()) {
            trace.ptr(this).raw(core::guid_text(riid)).ptr(ppv);
        }
        return trace.ret_hex(query(riid, ppv));
    }

    // IUnknown::AddRef
    ULONG STDMETHODCALLTYPE AddRef() override {
        return core::TraceCall("shell32", "IUnknown::AddRef").ptr(this).ret_num(++refs_);
    }

    // IUnknown::Release
    ULONG STDMETHODCALLTYPE Release() override {
        core::TraceCall trace("shell32", "IUnknown::Release");
        trace.ptr(this);
        return trace.ret_num(drop());
    }

    // The layer's own half of QueryInterface and Release, which write no trace line.
    HRESULT query(REFIID riid, void** ppv) {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (core::same_guid(riid, IID_IUnknown) || core::same_guid(riid, IID_IShellLinkA)) {
            *ppv = static_cast<IShellLinkA*>(this);
        } else if (core::same_guid(riid, IID_IPersistFile) || core::same_guid(riid, IID_IPersist)) {
            *ppv = static_cast<IPersistFile*>(this);
        } else {
            return E_NOINTERFACE;
        }
        refs_++;
        return S_OK;
    }
    ULONG drop() {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // ---- IShellLinkA ----

    // IShellLinkA::GetPath: the target as it was set; the find data is not filled in.
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd,
                                      DWORD fFlags) override {
        core::TraceCall trace("shell32", "IShellLinkA::GetPath");
        trace.ptr(this).ptr(pszFile).num(cch).ptr(pfd).hex(fFlags);
        if (pfd != nullptr) {
            std::memset(pfd, 0, sizeof *pfd);
        }
        const HRESULT hr = hand_out(target_, pszFile, cch);
        return trace.ret_hex(SUCCEEDED(hr) && target_.empty() ? S_FALSE : hr);
    }

    // IShellLinkA::GetIDList, SetIDList: the layer keeps no item ID lists.
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* ppidl) override {
        if (ppidl != nullptr) {
            *ppidl = nullptr;
        }
        return core::TraceCall("shell32", "IShellLinkA::GetIDList").ptr(this).ret_hex(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override {
        return core::TraceCall("shell32", "IShellLinkA::SetIDList")
            .ptr(this)
            .ptr(pidl)
            .ret_hex(E_NOTIMPL);
    }

    // IShellLinkA::GetDescription
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override {
        return getter("IShellLinkA::GetDescription", description_, pszName, cch);
    }
    // IShellLinkA::SetDescription
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override {
        return setter("IShellLinkA::SetDescription", pszName, &description_);
    }
    // IShellLinkA::GetWorkingDirectory
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override {
        return getter("IShellLinkA::GetWorkingDirectory", working_directory_, pszDir, cch);
    }
    // IShellLinkA::SetWorkingDirectory
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override {
        return setter("IShellLinkA::SetWorkingDirectory", pszDir, &working_directory_);
    }
    // IShellLinkA::GetArguments
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override {
        return getter("IShellLinkA::GetArguments", arguments_, pszArgs, cch);
    }
    // IShellLinkA::SetArguments
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override {
        return setter("IShellLinkA::SetArguments", pszArgs, &arguments_);
    }

    // IShellLinkA::GetHotkey, SetHotkey, GetShowCmd, SetShowCmd: not kept by the layer's object.
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override {
        (void)pwHotkey;
        return core::TraceCall("shell32", "IShellLinkA::GetHotkey").ptr(this).ret_hex(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) override {
        return core::TraceCall("shell32", "IShellLinkA::SetHotkey")
            .ptr(this)
            .hex(wHotkey)
            .ret_hex(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
        (void)piShowCmd;
        return core::TraceCall("shell32", "IShellLinkA::GetShowCmd").ptr(this).ret_hex(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override {
        return core::TraceCall("shell32", "IShellLinkA::SetShowCmd")
            .ptr(this)
            .num(iShowCmd)
            .ret_hex(E_NOTIMPL);
    }

    // IShellLinkA::GetIconLocation
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
        core::TraceCall trace("shell32", "IShellLinkA::GetIconLocation");
        trace.ptr(this).ptr(pszIconPath).num(cch).ptr(piIcon);
        if (piIcon == nullptr) {
            return trace.ret_hex(E_INVALIDARG);
        }
        *piIcon = icon_index_ == kNoIcon ? 0 : icon_index_;
        return trace.ret_hex(hand_out(icon_location_, pszIconPath, cch));
    }

    // IShellLinkA::SetIconLocation
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) override {
        core::TraceCall trace("shell32", "IShellLinkA::SetIconLocation");
        trace.ptr(this).str(pszIconPath).num(iIcon);
        icon_location_ = pszIconPath != nullptr ? pszIconPath : "";
        icon_index_ = iIcon;
        dirty_ = true;
        return trace.ret_hex(S_OK);
    }

    // IShellLinkA::SetRelativePath, Resolve: not needed by the layer's shortcuts.
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) override {
        return core::TraceCall("shell32", "IShellLinkA::SetRelativePath")
            .ptr(this)
            .str(pszPathRel)
            .hex(dwReserved)
            .ret_hex(E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) override {
        return core::TraceCall("shell32", "IShellLinkA::Resolve")
            .ptr(this)
            .ptr(hwnd)
            .hex(fFlags)
            .ret_hex(E_NOTIMPL);
    }

    // IShellLinkA::SetPath
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override {
        core::TraceCall trace("shell32", "IShellLinkA::SetPath");
        trace.ptr(this).str(pszFile);
        if (pszFile == nullptr) {
            return trace.ret_hex(E_INVALIDARG);
        }
        target_ = pszFile;
        dirty_ = true;
        return trace.ret_hex(S_OK);
    }

    // ---- IPersistFile ----

    // IPersist::GetClassID
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
        core::TraceCall trace("shell32", "IPersist::GetClassID");
        trace.ptr(this).ptr(pClassID);
        if (pClassID == nullptr) {
            return trace.ret_hex(E_POINTER);
        }
        *pClassID = CLSID_ShellLink;
        return trace.ret_hex(S_OK);
    }

    // IPersistFile::IsDirty: S_OK when something changed since the last save.
    HRESULT STDMETHODCALLTYPE IsDirty() override {
        return core::TraceCall("shell32", "IPersistFile::IsDirty")
            .ptr(this)
            .ret_hex(dirty_ ? S_OK : S_FALSE);
    }

    // IPersistFile::Load: the layer's object writes shortcuts only.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) override {
        (void)pszFileName;
        return core::TraceCall("shell32", "IPersistFile::Load")
            .ptr(this)
            .hex(dwMode)
            .ret_hex(E_NOTIMPL);
    }

    // IPersistFile::Save
    // Layer difference: no item ID list is written, and the volume has no serial number or label;
    // a shortcut saved into the user's Send To folder is also published as a desktop entry.
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
        core::TraceCall trace("shell32", "IPersistFile::Save");
        std::u16string name;
        if (pszFileName != nullptr) {
            name = reinterpret_cast<const char16_t*>(pszFileName);
        }
        if (core::trace_active()) {
            trace.ptr(this);
            if (pszFileName != nullptr) {
                trace.text(core::utf16_to_utf8(name));
            } else {
                trace.ptr(nullptr);
            }
            trace.num(fRemember);
        }
        if (pszFileName == nullptr) {
            name = current_file_;
        }
        if (name.empty()) {
            return trace.ret_hex(E_INVALIDARG);
        }
        const HRESULT hr = save(core::path_to_fs(core::utf16_to_cp932(name)));
        if (SUCCEEDED(hr) && (fRemember || pszFileName == nullptr)) {
            current_file_ = name;
            dirty_ = false;
        }
        return trace.ret_hex(hr);
    }

    // IPersistFile::SaveCompleted
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) override {
        (void)pszFileName;
        return core::TraceCall("shell32", "IPersistFile::SaveCompleted").ptr(this).ret_hex(S_OK);
    }

    // IPersistFile::GetCurFile: the layer has no task allocator to hand the name out with.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
        if (ppszFileName != nullptr) {
            *ppszFileName = nullptr;
        }
        return core::TraceCall("shell32", "IPersistFile::GetCurFile").ptr(this).ret_hex(E_NOTIMPL);
    }

  private:
    ~ShellLink() = default;

    HRESULT getter(const char* call, const std::string& value, LPSTR out, int cch) {
        core::TraceCall trace("shell32", call);
        trace.ptr(this).ptr(out).num(cch);
        return trace.ret_hex(hand_out(value, out, cch));
    }

    HRESULT setter(const char* call, LPCSTR value, std::string* field) {
        core::TraceCall trace("shell32", call);
        trace.ptr(this).str(value);
        if (value == nullptr) {
            return trace.ret_hex(E_INVALIDARG);
        }
        *field = value;
        dirty_ = true;
        return trace.ret_hex(S_OK);
    }

    LinkRecord record() const {
        LinkRecord link;
        const std::string target = core::path_to_fs(target_);
        if (!target_.empty()) {
            link.target = core::utf8_to_utf16(target);
            link.target_ansi = core::utf8_to_cp932(target);
            WIN32_FIND_DATAA entry;
            if (kernel32::describe_entry(target, &entry) == 0) {
                link.file_attributes = entry.dwFileAttributes;
                link.creation_time = ticks(entry.ftCreationTime);
                link.access_time = ticks(entry.ftLastAccessTime);
                link.write_time = ticks(entry.ftLastWriteTime);
                link.file_size = entry.nFileSizeLow;
            }
        }
        link.description = core::cp932_to_utf16(description_);
        link.working_directory = core::utf8_to_utf16(core::path_to_fs(working_directory_));
        link.arguments = core::cp932_to_utf16(arguments_);
        link.icon_location = core::utf8_to_utf16(core::path_to_fs(icon_location_));
        link.icon_index = icon_index_ == kNoIcon ? 0 : icon_index_;
        return link;
    }

    HRESULT save(const std::string& path) const {
        std::string bytes;
        if (!encode_link(record(), &bytes)) {
            return E_INVALIDARG;
        }
        // The shortcut and its publication are written together: a write that fails leaves none
        // of them, and what was there before stays.
        core::FileBatch batch;
        if (const int error = batch.add(path, bytes); error != 0) {
            return from_errno(error);
        }
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        // Half a shortcut helps no one: the file manager would not offer it.
        if (!target_.empty() && core::same_file(folder, send_to_folder()) &&
            !publish_shortcut(publication(path.substr(slash + 1)), batch)) {
            return E_FAIL;
        }
        const int error = batch.commit();
        return error == 0 ? S_OK : from_errno(error);
    }

    // The shortcut of this file name as the desktop entry publishes it.
    Shortcut publication(std::string name) const {
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".lnk") == 0) {
            name.resize(name.size() - 4);
        }
        Shortcut shortcut;
        shortcut.name = name;
        shortcut.target = core::path_to_fs(target_);
        shortcut.arguments = core::cp932_to_utf8(arguments_);
        shortcut.description = core::cp932_to_utf8(description_);
        shortcut.icon_file = core::path_to_fs(icon_location_);
        shortcut.icon_index = icon_index_ == kNoIcon ? 0 : icon_index_;
        return shortcut;
    }

    ULONG refs_ = 1;
    bool dirty_ = false;
    std::string target_;
    std::string description_;
    std::string working_directory_;
    std::string arguments_;
    std::string icon_location_;
    int icon_index_ = kNoIcon;
    std::u16string current_file_;
};

HRESULT make_shell_link(REFIID iid, void** object) {
    ShellLink* link = new ShellLink; // owned by its reference count from here on
    const HRESULT hr = link->query(iid, object);
    link->drop();
    return hr;
}

} // namespace
} // namespace shell32

// The class is in ole32's table before the program starts, as the platform's registry names
// shell32 its server. Nothing calls into this file by name, so every program that links shell32
// is told to link it whole, by this symbol (CMakeLists.txt).
extern "C" const bool nalvo_shell32_link_class =
    ole32::register_class(CLSID_ShellLink, shell32::make_shell_link);
