// tray_image_test.cpp: which of an icon's images a tray slot takes, and how it is scaled.
#include "shell32/tray_image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

user32::IconImage Solid(int size, std::uint32_t argb) {
    return user32::IconImage{size, size, std::vector<std::uint32_t>(size * size, argb)};
}

struct NearestCase {
    const char* name;
    int slot;
    int side;      // of the image chosen
    bool app_icon; // taken from the class icon
};

class NearestCases : public testing::TestWithParam<NearestCase> {};

// The tray icon has 16, the class icon 16 and 32 (the program's own icons).
TEST_P(NearestCases, TakesTheNearestTheLargerOnATie) {
    const NearestCase& c = GetParam();
    shell32::TrayIconData data;
    data.images = {Solid(16, 0xFF000001)};
    data.app_images = {Solid(16, 0xFF000002), Solid(32, 0xFF000003)};
    const user32::IconImage* chosen = shell32::nearest_image(data, c.slot);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->width, c.side);
    EXPECT_EQ(chosen->argb[0] == 0xFF000001, !c.app_icon) << "the tray icon's own comes first";
}

INSTANTIATE_TEST_SUITE_P(
    Slots, NearestCases,
    testing::Values(NearestCase{"small", 8, 16, false}, NearestCase{"exact", 16, 16, false},
                    NearestCase{"xfce_panel", 22, 16, false}, NearestCase{"tie", 24, 32, true},
                    NearestCase{"larger", 28, 32, true}, NearestCase{"large", 64, 32, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayImage, NoImageNoChoice) {
    EXPECT_EQ(shell32::nearest_image(shell32::TrayIconData{}, 22), nullptr);
}

TEST(TrayImage, ScalingKeepsSolidColoursAndTheSizeAsked) {
    for (int to : {8, 16, 22, 48}) {
        user32::IconImage out = shell32::scale_smoothly(Solid(16, 0xFF336699), to, to);
        ASSERT_EQ(out.width, to);
        ASSERT_EQ(out.argb.size(), static_cast<std::size_t>(to * to));
        for (std::uint32_t p : out.argb) {
            ASSERT_EQ(p, 0xFF336699u) << to;
        }
    }
}

// Shrinking averages (a fine checkerboard turns grey, where picking pixels keeps black or
// white); growing blends neighbours; transparent pixels lend no black to an edge.
TEST(TrayImage, ScalingIsSmoothAndPremultiplied) {
    user32::IconImage board{32, 32, std::vector<std::uint32_t>(32 * 32)};
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            board.argb[y * 32 + x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    user32::IconImage grey = shell32::scale_smoothly(board, 16, 16);
    unsigned middle = grey.argb[8 * 16 + 8] & 0xFF;
    EXPECT_GT(middle, 0x60u);
    EXPECT_LT(middle, 0xA0u);

    user32::IconImage edge{2, 1, {0xFFFF0000, 0x00000000}};
    user32::IconImage grown = shell32::scale_smoothly(edge, 8, 1);
    bool blended = false;
    for (std::uint32_t p : grown.argb) {
        unsigned alpha = p >> 24;
        if (alpha != 0) {
            EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u) << std::hex << p;
        }
        blended = blended || (alpha > 0 && alpha < 0xFF);
    }
    EXPECT_TRUE(blended);
}

} // namespace
