// files.h: writing files so that readers see the old ones or the new ones, never a part, and a
// write that fails leaves nothing behind; and whether two paths name one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Files written together: each to a new file beside its path, all renamed over their paths by
// commit. Until then, and whenever a write fails, none of the new files is left: a batch that is
// dropped uncommitted removes them. Each write first removes what an interrupted earlier write
// left beside its path (a temporary file no live writer holds).
class FileBatch {
  public:
    FileBatch() = default;
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // The bytes, staged for the path; the errno value of the first failure so far, 0 if none.
    int add(const std::string& path, std::string_view bytes, unsigned mode = 0644);
    // Every staged file into its place; the errno value of the first failure, 0 on success.
    int commit();

  private:
    struct Staged {
        std::string path;
        std::string temp;
        int fd; // held, and locked, until the file is in its place: the writer is alive
    };
    void drop();
    std::vector<Staged> staged_;
    int error_ = 0;
};

// One file written as a batch of its own; the errno value on failure, 0 on success.
int replace_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// True when both paths lead to the same file or folder (one device, one inode).
bool same_file(const std::string& a, const std::string& b);

} // namespace core
