#pragma once
#include <cstdint>

// The 256-colour terminal palette: 16 theme colours, a 6x6x6 colour cube from
// number 16 and a 24-step grey ramp from number 232.
constexpr int XTERM_CUBE_START = 16;
constexpr int XTERM_GREY_START = 232;
constexpr int XTERM_COLOUR_COUNT = 256;

// The cube or grey ramp colour nearest to the RGB value (squared distance; a
// tie goes to the cube). The 16 theme colours are never chosen, since each
// terminal shows them as its own theme likes.
int xterm_nearest_colour(const uint8_t rgb[3]);
