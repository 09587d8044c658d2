#pragma once

struct MapSize {
    const char* name;
    int width;
    int height;
};

constexpr int MAP_SIZE_COUNT = 5;
extern const MapSize MAP_SIZE_TABLE[MAP_SIZE_COUNT];

// The most rivers, and the most fires, a map of the size can hold: one on each
// tile inside its mountain border.
int map_size_max_sources(const MapSize& size);
