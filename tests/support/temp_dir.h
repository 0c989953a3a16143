// temp_dir.h: a fresh folder of a test's own in the temporary folder ($TMPDIR, else /tmp), that
// only its user may enter, removed with all it holds (read-only entries too) when it goes; and the
// current folder, set for a while. Standard C++ alone: the Windows build's tests use them too.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "nalvo-test") {
        namespace fs = std::filesystem;
        const fs::path base = fs::temp_directory_path();
        std::random_device random;
        // A name no one holds: making the folder fails where one does, and the next is tried.
        for (int attempt = 0; attempt < 100; attempt++) {
            const fs::path folder = base / (prefix + "." + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(folder, error)) {
                fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
                path_ = folder.string();
                return;
            }
        }
        throw std::runtime_error("no folder of its own could be made in " + base.string());
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        // Each entry made the owner's again before the folder is entered, so that a test's
        // read-only ones go too.
        std::error_code error;
        std::error_code ignored;
        for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
             it.increment(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The process's current folder, set to another while this lives and put back after.
class CurrentDir {
  public:
    explicit CurrentDir(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

  private:
    std::filesystem::path previous_;
};

} // namespace test_support
