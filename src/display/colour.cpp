#include "display/colour.h"

// Rows: background RGB, foreground RGB, terminal foreground, terminal background, bright.
const ColourDef COLOUR_TABLE[COLOUR_COUNT] = {
    {{0, 0, 0}, {255, 255, 255}, TERM_WHITE, TERM_BLACK, 0},    // COLOUR_PLAIN
    {{128, 0, 0}, {255, 255, 255}, TERM_WHITE, TERM_RED, 0},    // COLOUR_ON_RED
    {{0, 0, 128}, {255, 255, 255}, TERM_WHITE, TERM_BLUE, 0},   // COLOUR_ON_BLUE
    {{255, 255, 255}, {0, 0, 0}, TERM_BLACK, TERM_WHITE, 0},    // COLOUR_INVERSE
    {{0, 16, 32}, {32, 128, 255}, TERM_CYAN, TERM_BLACK, 1},    // COLOUR_SKY_BLUE
    {{0, 0, 0}, {32, 128, 196}, TERM_CYAN, TERM_BLACK, 0},      // COLOUR_SEA_BLUE
    {{0, 0, 0}, {255, 255, 0}, TERM_YELLOW, TERM_BLACK, 1},     // COLOUR_YELLOW
    {{0, 0, 0}, {255, 128, 255}, TERM_MAGENTA, TERM_BLACK, 1},  // COLOUR_PINK
    {{0, 0, 0}, {192, 192, 192}, TERM_WHITE, TERM_BLACK, 0},    // COLOUR_GREY
    {{0, 0, 0}, {96, 96, 96}, TERM_BLACK, TERM_BLACK, 1},       // COLOUR_DARK_GREY
    {{0, 0, 0}, {96, 96, 96}, TERM_BLACK, TERM_BLACK, 1},       // COLOUR_DARK_GREY_2
    {{0, 0, 0}, {255, 255, 255}, TERM_WHITE, TERM_BLACK, 1},    // COLOUR_WHITE
    {{0, 0, 0}, {255, 192, 64}, TERM_RED, TERM_BLACK, 0},       // COLOUR_ORANGE
    {{0, 0, 0}, {192, 128, 64}, TERM_YELLOW, TERM_BLACK, 0},    // COLOUR_BROWN
    {{0, 0, 0}, {255, 32, 32}, TERM_RED, TERM_BLACK, 1},        // COLOUR_LIGHT_RED
    {{0, 0, 0}, {196, 32, 32}, TERM_RED, TERM_BLACK, 0},        // COLOUR_RED
    {{0, 0, 0}, {0, 255, 0}, TERM_GREEN, TERM_BLACK, 1},        // COLOUR_LIGHT_GREEN
    {{0, 0, 0}, {0, 196, 0}, TERM_GREEN, TERM_BLACK, 0},        // COLOUR_GREEN
    {{0, 0, 0}, {64, 64, 255}, TERM_BLUE, TERM_BLACK, 1},       // COLOUR_LIGHT_BLUE
    {{0, 0, 0}, {64, 255, 255}, TERM_CYAN, TERM_BLACK, 1},      // COLOUR_LIGHT_CYAN
    {{0, 0, 0}, {196, 196, 196}, TERM_WHITE, TERM_BLACK, 0},    // COLOUR_LIGHT_GREY
};
