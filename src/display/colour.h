#pragma once
#include <cstdint>

enum Colour : int32_t {
    COLOUR_PLAIN,
    COLOUR_ON_RED,
    COLOUR_ON_BLUE,
    COLOUR_INVERSE,
    COLOUR_SKY_BLUE,
    COLOUR_SEA_BLUE,
    COLOUR_YELLOW,
    COLOUR_PINK,
    COLOUR_GREY,
    COLOUR_DARK_GREY,
    COLOUR_DARK_GREY_2,
    COLOUR_WHITE,
    COLOUR_ORANGE,
    COLOUR_BROWN,
    COLOUR_LIGHT_RED,
    COLOUR_RED,
    COLOUR_LIGHT_GREEN,
    COLOUR_GREEN,
    COLOUR_LIGHT_BLUE,
    COLOUR_LIGHT_CYAN,
    COLOUR_LIGHT_GREY,
    COLOUR_COUNT
};

// Terminal colour numbers in the order black, red, green, yellow, blue, magenta,
// cyan, white; the backend maps them onto the library's own constants.
enum TermColour : uint8_t {
    TERM_BLACK,
    TERM_RED,
    TERM_GREEN,
    TERM_YELLOW,
    TERM_BLUE,
    TERM_MAGENTA,
    TERM_CYAN,
    TERM_WHITE
};

struct ColourDef {
    uint8_t bg_rgb[3];
    uint8_t fg_rgb[3];
    uint8_t foreground;
    uint8_t background;
    uint8_t bright;
};

extern const ColourDef COLOUR_TABLE[COLOUR_COUNT];
