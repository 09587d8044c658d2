#include "display/xterm_palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "display/colour.h"

namespace {

// The palette written out independently of the code under test.
void palette_rgb(int number, int rgb[3]) {
    static const int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    if (number >= 232) {
        rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (number - 232);
        return;
    }
    int cube = number - 16;
    rgb[0] = LEVELS[cube / 36];
    rgb[1] = LEVELS[cube / 6 % 6];
    rgb[2] = LEVELS[cube % 6];
}

int distance_to(int number, const uint8_t rgb[3]) {
    int p[3];
    palette_rgb(number, p);
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (p[i] - rgb[i]) * (p[i] - rgb[i]);
    return d;
}

int nearest(int r, int g, int b) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    return xterm_nearest_colour(rgb);
}

TEST(XtermPalette, ExactPaletteColoursMapToThemselves) {
    for (int number = XTERM_CUBE_START; number < XTERM_COLOUR_COUNT; ++number) {
        int p[3];
        palette_rgb(number, p);
        EXPECT_EQ(nearest(p[0], p[1], p[2]), number) << p[0] << "," << p[1] << "," << p[2];
    }
}

TEST(XtermPalette, TableColoursLandOnTheirNearestNeighbours) {
    struct Case {
        int r, g, b, expected;
    } cases[] = {
        {255, 192, 64, 215},   // orange: the cube's 255,175,95
        {192, 192, 192, 250},  // grey: the ramp's 188
        {196, 196, 196, 251},  // light grey: the ramp's 198
        {96, 96, 96, 59},      // dark grey: the cube's 95 beats the ramp's 98
        {0, 0, 128, 18},       // the title bar's blue
        {0, 16, 32, 233},      // a dark blue-black nearest the ramp's 18
        {0, 0, 0, 16},        {255, 255, 255, 231},
        {115, 115, 115, 243},  // between cube levels 95 and 135: the ramp's 118 is nearer
    };
    for (const Case& c : cases) EXPECT_EQ(nearest(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
}

TEST(XtermPalette, NoPaletteColourIsNearerThanTheChosenOne) {
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 13)
            for (int b = 0; b < 256; b += 11) {
                const uint8_t rgb[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                int chosen = xterm_nearest_colour(rgb);
                ASSERT_GE(chosen, XTERM_CUBE_START);
                ASSERT_LT(chosen, XTERM_COLOUR_COUNT);
                for (int other = XTERM_CUBE_START; other < XTERM_COLOUR_COUNT; ++other)
                    ASSERT_LE(distance_to(chosen, rgb), distance_to(other, rgb)) << r << "," << g << "," << b;
            }
}

// The map's plain '.' ground and its two '&' terrains are told apart by colour alone.
TEST(XtermPalette, LookalikeTerrainColoursStayDistinct) {
    const Colour lookalikes[] = {COLOUR_LIGHT_GREEN, COLOUR_BROWN,  COLOUR_WHITE, COLOUR_GREY,
                                 COLOUR_DARK_GREY,   COLOUR_ORANGE, COLOUR_GREEN, COLOUR_RED};
    std::set<int> seen;
    for (Colour c : lookalikes) seen.insert(xterm_nearest_colour(COLOUR_TABLE[c].fg_rgb));
    EXPECT_EQ(seen.size(), sizeof lookalikes / sizeof lookalikes[0]);
}

}  // namespace
