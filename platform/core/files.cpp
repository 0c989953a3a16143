// files.cpp: files replaced whole, together: written to temporary names in the same folder, then
// renamed; two paths compared by what they lead to.
#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace core {
namespace {

// mkstemp's suffix: six letters or digits.
bool is_temp_suffix(std::string_view suffix) {
    if (suffix.size() != 6) {
        return false;
    }
    for (char c : suffix) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// The "<name>.XXXXXX" files beside the path that no writer holds locked: what writes that were
// interrupted (a crash, a full disk, a kill) left behind.
void remove_stale_temps(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    struct Close {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, Close> dir(opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    const int dir_fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix ||
            !is_temp_suffix(name.substr(prefix.size()))) {
            continue;
        }
        const int fd =
            openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(dir_fd, entry->d_name, 0);
        }
        close(fd);
    }
}

int write_all(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) {
            return errno;
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}

} // namespace

FileBatch::~FileBatch() {
    drop();
}

void FileBatch::drop() {
    for (const Staged& s : staged_) {
        if (!s.temp.empty()) {
            unlink(s.temp.c_str());
        }
        close(s.fd);
    }
    staged_.clear();
}

int FileBatch::add(const std::string& path, std::string_view bytes, unsigned mode) {
    if (error_ != 0) {
        return error_;
    }
    remove_stale_temps(path);
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return error_ = errno;
    }
    staged_.push_back({path, temp, fd});
    // Locked while it lives, so that another writer's clean-up leaves it alone. On a full disk a
    // write may only fail when the data reaches it: fsync says so before the file is renamed.
    if (flock(fd, LOCK_EX) != 0 || (error_ = write_all(fd, bytes)) != 0 ||
        fchmod(fd, static_cast<mode_t>(mode)) != 0 || fsync(fd) != 0) {
        error_ = error_ != 0 ? error_ : errno;
    }
    return error_;
}

int FileBatch::commit() {
    for (Staged& s : staged_) {
        if (error_ == 0 && rename(s.temp.c_str(), s.path.c_str()) != 0) {
            error_ = errno;
        }
        if (error_ == 0) {
            s.temp.clear(); // in its place: nothing to remove
        }
    }
    drop();
    return error_;
}

int replace_file(const std::string& path, std::string_view bytes, unsigned mode) {
    FileBatch batch;
    batch.add(path, bytes, mode);
    return batch.commit();
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa{};
    struct stat sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace core
