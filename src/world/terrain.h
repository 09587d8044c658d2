#pragma once
#include <cstdint>

using TerrainType = int;

enum : int {
    TERRAIN_EDGE,
    TERRAIN_FLOOR,
    TERRAIN_DOWNSTAIRS,
    TERRAIN_UPSTAIRS,
    TERRAIN_SNOW,
    TERRAIN_PATH,
    TERRAIN_MUD,
    TERRAIN_GRASS,
    TERRAIN_BURNT_GRASS,
    TERRAIN_BRUSH_FIRE,
    TERRAIN_FIELD,
    TERRAIN_FOREST_FIRE,
    TERRAIN_BURNT_FOREST,
    TERRAIN_WALL,
    TERRAIN_BROKEN_WALL,
    TERRAIN_DOOR,
    TERRAIN_MOUNTAIN,
    TERRAIN_ICY_MOUNTAIN,
    TERRAIN_SNOWY_PASS,
    TERRAIN_BRIDGE,
    TERRAIN_WATER,
    TERRAIN_FOREST,
    TERRAIN_COUNT
};

enum : uint32_t {
    TF_WALKABLE = 1,
    TF_TRANSPARENT = 2,
    TF_CROSSABLE = 4,
    TF_DIGGABLE = 8,
    TF_DANGER = 0x10,
};

struct TerrainDef {
    const char* name;
    int16_t wet_spread;
    int16_t self_moisture;
    int16_t flood_limit;
    int16_t ignite_limit;
    char symbol;
    uint8_t colour;
    uint8_t floods_into;
    uint8_t burns_into;
    uint32_t flags;
};

// Row order is stored in saved games and must never change.
extern const TerrainDef TERRAIN_TABLE[TERRAIN_COUNT];

inline const TerrainDef& terrain_def(int type) {
    return TERRAIN_TABLE[type >= 0 && type < TERRAIN_COUNT ? type : 0];
}

inline bool terrain_is_mountain(int type) {
    return type == TERRAIN_MOUNTAIN || type == TERRAIN_ICY_MOUNTAIN;
}
inline bool terrain_is_fire(int type) {
    return type == TERRAIN_BRUSH_FIRE || type == TERRAIN_FOREST_FIRE;
}

// Water and fire act on water and on every land that can flood; such a tile is
// open while no item lies on it.
inline bool terrain_can_be_open(int type) {
    return type == TERRAIN_WATER || terrain_def(type).floods_into != 0;
}
