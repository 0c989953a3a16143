// find.cpp: directory-entry lookup, FindFirstFileA and FindClose, on the POSIX file system.
#include <windows.h>

#include "core/core_private.h"
#include "kernel32/error.h"
#include "kernel32/kernel32_private.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<std::uintptr_t>& open_searches() {
    static std::set<std::uintptr_t> searches;
    return searches;
}

HANDLE new_search() {
    auto& searches = open_searches();
    std::uintptr_t value = core::kFileSearchHandles.first;
    while (searches.contains(value)) {
        value += core::kFileSearchHandles.step;
    }
    searches.insert(value);
    return reinterpret_cast<HANDLE>(value);
}

// 100-nanosecond intervals since 1601, the platform's file time.
FILETIME file_time(const statx_timestamp& t) {
    constexpr long long kEpochDifference = 11644473600LL; // seconds from 1601 to 1970
    const unsigned long long ticks =
        static_cast<unsigned long long>(t.tv_sec + kEpochDifference) * 10000000ULL +
        t.tv_nsec / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The directory part and the entry's name of a file-system path.
struct SplitPath {
    std::string directory; // "." for a bare name
    std::string name;
};

SplitPath split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

DWORD error_for(int err) {
    switch (err) {
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        default:
            return ERROR_PATH_NOT_FOUND;
    }
}

// Fills the record for the entry at path (following a symbolic link, or the link itself when it
// leads nowhere). Returns 0 or the lookup's error code.
DWORD fill(const std::string& path, const std::string& name, WIN32_FIND_DATAA& data) {
    struct statx st{};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(AT_FDCWD, path.c_str(), 0, mask, &st) != 0 &&
        statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
        return error_for(errno);
    }
    // A name whose code-page form does not fit the record is cut at a whole character, as the
    // platform's conversion into a buffer of that size cuts it.
    const std::string cp932 =
        core::cp932_prefix(core::name_to_cp932(name), sizeof data.cFileName - 1);
    std::memset(&data, 0, sizeof data);
    const bool directory = S_ISDIR(st.stx_mode);
    if (directory) {
        data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    }
    // A leading dot is how the file system hides a name; "." and ".." are not hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (data.dwFileAttributes == 0) {
        data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Layer difference: a file system that keeps no birth time gives the last write as creation.
    data.ftCreationTime = file_time((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
    data.ftLastAccessTime = file_time(st.stx_atime);
    data.ftLastWriteTime = file_time(st.stx_mtime);
    const unsigned long long size = directory ? 0 : st.stx_size;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    cp932.copy(data.cFileName, cp932.size());
    // Layer difference: the file system has no short names, so cAlternateFileName stays empty.
    return 0;
}

} // namespace

DWORD kernel32::describe_entry(const std::string& path, WIN32_FIND_DATAA* data) {
    return fill(path, split(path).name, *data);
}

namespace {

bool has_wildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

char32_t fold(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The platform's match on UTF-16 names: '*' any run of units, '?' one unit, letters A-Z in either
// case. The name "*.*" matches every name, with or without a dot.
bool matches(const std::u16string& pattern, const std::u16string& name) {
    if (pattern == u"*.*") {
        return true;
    }
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::u16string::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The first entry of the directory that matches, in name order, as the platform's file systems
// list their entries. Returns 0 or the lookup's error code.
DWORD find_match(const SplitPath& where, WIN32_FIND_DATAA& data) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(where.directory.c_str()));
    if (!dir) {
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    }
    // Compared as UTF-16, so '?' takes a double-byte character as one, as on the platform.
    const std::u16string pattern = core::cp932_to_utf16(core::name_to_cp932(where.name));
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (matches(pattern, core::cp932_to_utf16(core::name_to_cp932(name)))) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (fill(where.directory + '/' + name, name, data) == 0) {
            return 0;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// Looks up the entry or the first match. Returns 0 or the lookup's error code.
DWORD find_first(const std::string& fs_path, WIN32_FIND_DATAA& data) {
    if (fs_path.empty()) {
        return ERROR_PATH_NOT_FOUND;
    }
    const SplitPath where = split(fs_path);
    // A path that ends in a separator names no entry.
    if (where.name.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // '*' and '?' may be part of a name on this file system: an entry of exactly that name wins.
    const DWORD exact = fill(fs_path, where.name, data);
    if (exact == 0 || !has_wildcard(where.name)) {
        if (exact == ERROR_FILE_NOT_FOUND) {
            struct stat st{};
            if (stat(where.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return ERROR_PATH_NOT_FOUND;
            }
        }
        return exact;
    }
    return find_match(where, data);
}

} // namespace

// FindFirstFileA
// Layer difference: no FindNextFileA; a search handle only finds its first entry.
extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    core::TraceCall trace("kernel32", "FindFirstFileA");
    trace.str(lpFileName).ptr(lpFindFileData);
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        kernel32::set_last_error(ERROR_INVALID_PARAMETER);
        return trace.ret_hex(INVALID_HANDLE_VALUE);
    }
    WIN32_FIND_DATAA data{};
    if (const DWORD error = find_first(core::path_to_fs(lpFileName), data); error != 0) {
        kernel32::set_last_error(error);
        return trace.ret_hex(INVALID_HANDLE_VALUE);
    }
    *lpFindFileData = data;
    kernel32::set_last_error(ERROR_SUCCESS);
    return trace.ret_hex(new_search());
}

// FindClose
extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    const bool known = open_searches().erase(reinterpret_cast<std::uintptr_t>(hFindFile)) == 1;
    if (!known) {
        kernel32::set_last_error(ERROR_INVALID_HANDLE);
    }
    return core::TraceCall("kernel32", "FindClose")
        .hex(reinterpret_cast<std::uintptr_t>(hFindFile))
        .ret_num(known ? TRUE : FALSE);
}
