/*
 * Maps an RGB value to a fixed palette number by finding the nearest cube colour first and then
 * trying each grey step against it. A grey wins when its squared distance is strictly smaller.
 */
#include "display/xterm_palette.h"

namespace {

constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr int GREY_STEPS = XTERM_COLOUR_COUNT - XTERM_GREY_START;

int grey_level(int step) {
    return 8 + 10 * step;
}

int distance(const uint8_t rgb[3], int r, int g, int b) {
    int dr = rgb[0] - r;
    int dg = rgb[1] - g;
    int db = rgb[2] - b;
    return dr * dr + dg * dg + db * db;
}

// The cube's channels are independent, so the nearest cube colour takes the
// nearest level of each channel (the lower one on a tie).
int nearest_cube_level(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        int d = value - CUBE_LEVELS[i];
        int best_d = value - CUBE_LEVELS[best];
        if (d * d < best_d * best_d) best = i;
    }
    return best;
}

}  // namespace

int xterm_nearest_colour(const uint8_t rgb[3]) {
    int r = nearest_cube_level(rgb[0]);
    int g = nearest_cube_level(rgb[1]);
    int b = nearest_cube_level(rgb[2]);
    // Pure red has levels 5, 0, 0 and gives 16 + 36 * 5 = 196.
    int best = XTERM_CUBE_START + 36 * r + 6 * g + b;
    int best_distance = distance(rgb, CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]);
    for (int step = 0; step < GREY_STEPS; ++step) {
        int level = grey_level(step);
        int d = distance(rgb, level, level, level);
        // For 128, 128, 128 the cube offers 135 at distance 3 * 49 = 147, but grey step 12 is
        // exactly 128, so the result is 232 + 12 = 244.
        if (d < best_distance) {
            best = XTERM_GREY_START + step;
            best_distance = d;
        }
    }
    return best;
}
