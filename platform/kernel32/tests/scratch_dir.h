// scratch_dir.h: a fresh directory of its own for each test, made the current directory while the
// test runs and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("nalvo-kernel32-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(dir_, ignored);
    }

    // A UTF-8 name, as the file system takes it on either platform.
    static std::filesystem::path utf8_path(const char8_t* name) {
        return std::filesystem::path(name);
    }

    static void write_file(const std::filesystem::path& path, std::size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
