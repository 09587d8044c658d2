#pragma once

struct MapSize {
    const char* name;
    int width;
    int height;
};

constexpr int MAP_SIZE_COUNT = 5;
extern const MapSize MAP_SIZE_TABLE[MAP_SIZE_COUNT];
