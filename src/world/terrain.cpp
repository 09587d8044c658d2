/*
 * Keeps the fixed properties of each terrain in one constant table, indexed directly by terrain
 * number. terrain_def and TerrainBits read rows by that index, so row order must match the enum in
 * terrain.h; a row left out at the end would compile and be zero-filled. In floods_into, 0 doubles
 * as "does not flood", which terrain_can_be_open relies on: mud names TERRAIN_WATER and counts as
 * open, a wall has 0 and does not.
 */
#include "world/terrain.h"

#include "display/colour.h"

namespace {

// One-letter forms of the TF_ bits, combined per row: a door's W | C is 1 + 4 = 5, leaving out T.
constexpr uint32_t W = TF_WALKABLE;
constexpr uint32_t T = TF_TRANSPARENT;
constexpr uint32_t C = TF_CROSSABLE;
constexpr uint32_t G = TF_DIGGABLE;
// The rows with this bit lack W, so open_walkable leaves them closed to walking searches.
constexpr uint32_t D = TF_DANGER;

}  // namespace

// name, wet_spread, self_moisture, flood_limit, ignite_limit, symbol, colour, floods_into, burns_into, flags
const TerrainDef TERRAIN_TABLE[TERRAIN_COUNT] = {
    {"edge of the screen", 0, 0, 0, 0, ' ', COLOUR_GREY, 0, 0, 0},
    {"floor", 0, 0, 30, 0, '.', COLOUR_GREY, TERRAIN_MUD, 0, W | T | C},
    {"downstairs", 0, 0, 0, 0, '>', COLOUR_WHITE, 0, 0, W | T | C},
    {"upstairs", 0, 0, 0, 0, '<', COLOUR_WHITE, 0, 0, W | T | C},
    {"snow covered ground", 0, 0, 10, 0, '.', COLOUR_WHITE, TERRAIN_MUD, 0, W | T | C},
    {"path", 0, 0, 2, 0, '.', COLOUR_BROWN, TERRAIN_MUD, 0, W | T | C},
    {"mud", 1, 0, 50, 0, ',', COLOUR_BROWN, TERRAIN_WATER, 0, W | T | C},
    {"grass", 0, 0, 20, -20, '.', COLOUR_LIGHT_GREEN, TERRAIN_MUD, TERRAIN_BRUSH_FIRE, W | T | C},
    {"burnt grass", 0, 0, 10, 0, '.', COLOUR_DARK_GREY, TERRAIN_MUD, 0, W | T | C},
    {"brush fire", -1, -1, 20, -60, '&', COLOUR_ORANGE, TERRAIN_GRASS, TERRAIN_BURNT_GRASS, T | C | D},
    {"field", 0, 0, 20, -20, '"', COLOUR_BROWN, TERRAIN_MUD, TERRAIN_BRUSH_FIRE, W | T | C},
    {"forest fire", -2, -1, 20, -90, '&', COLOUR_ORANGE, TERRAIN_FOREST, TERRAIN_BURNT_FOREST, T | C | D},
    {"burnt forest", 0, 0, 20, 0, '&', COLOUR_DARK_GREY, TERRAIN_MUD, 0, W | T | C},
    {"wall", 0, 0, 0, 0, '#', COLOUR_GREY, 0, 0, C | G},
    {"broken wall", 0, 0, 0, 0, '%', COLOUR_GREY, 0, 0, C | G},
    {"door", 0, 0, 20, 0, '+', COLOUR_BROWN, TERRAIN_MUD, 0, W | C},
    {"mountain", 0, 0, 0, 0, '^', COLOUR_GREY, 0, 0, C},
    {"icy mountain", 0, 0, 0, 0, '^', COLOUR_WHITE, 0, 0, C},
    {"snowy pass", 0, 0, 0, 0, 'W', COLOUR_WHITE, 0, 0, C},
    {"bridge", 0, 0, 0, 0, '=', COLOUR_BROWN, 0, 0, W | T | C},
    {"water", 1, 0, 0, 0, '~', COLOUR_LIGHT_BLUE, 0, 0, T | C | D},
    {"forest", 0, 0, 20, -20, '&', COLOUR_GREEN, TERRAIN_GRASS, TERRAIN_FOREST_FIRE, W | C},
};
