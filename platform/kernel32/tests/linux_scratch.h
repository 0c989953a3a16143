// linux_scratch.h: for the Linux-only tests, a fresh directory of their own, current while a test
// runs and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class LinuxScratch : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (std::filesystem::temp_directory_path() / "nalvo-kernel32-XXXXXX");
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    static void write_file(const std::filesystem::path& path, std::size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
