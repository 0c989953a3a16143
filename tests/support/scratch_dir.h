// scratch_dir.h: the fixture of a test that works in a fresh folder of its own (temp_dir.h), the
// current folder while it runs. Standard C++ and GoogleTest alone: the Windows build's tests use it
// too.
#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

class ScratchDirTest : public testing::Test {
  protected:
    static void write_file(const std::filesystem::path& path, std::size_t size) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    std::filesystem::path dir() const { return dir_.path(); }

  private:
    TempDir dir_{"nalvo-scratch"};
    CurrentDir current_{dir_.path()};
};

} // namespace test_support
