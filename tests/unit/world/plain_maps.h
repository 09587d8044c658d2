#pragma once
// The distance maps, labellings and point choices computed the plain way, tile
// by tile through the level's public queries, exactly as the rules state them.
// The level's own versions take shortcuts; these are what they must equal.
#include <cstdint>
#include <memory>
#include <vector>

#include "world/level.h"

using LevelPtr = std::unique_ptr<Level>;

// A level of the given size from the seed alone (its own generator, not the
// game's): terrain with walls, rivers and fires, rocks, and stale item hints.
LevelPtr seeded_level(uint32_t seed, int width, int height);
// A random map of the given size built from the shipped piece dictionary, the
// game's generator seeded with `seed`. The father it makes is the level's own;
// g_father is left null.
LevelPtr seeded_random_map(uint32_t seed, int size_index, int rivers, int fires);

std::vector<int> plain_walk_map(Level& level, int x, int y);
std::vector<int> plain_danger_map(Level& level);
std::vector<int> plain_mountain_map(Level& level);
// Each tile's region as the index of the region's first tile in row-major
// order, -1 for tiles that do not qualify.
std::vector<int> plain_safe_regions(Level& level, int threshold);
// The same canonical form of a labelling grid, read through uf_find.
std::vector<int> regions_of_labels(IntGrid labels);
std::vector<int> cells_of(const IntGrid& grid);

// The walking-map cache with no size limit and every map built whole.
struct PlainWalkCache {
    std::vector<Point> sources;
    std::vector<std::vector<int>> maps;
    int walk_distance(Level& level, int x1, int y1, int x2, int y2);
    std::vector<int> cached_walk_map(Level& level, int x, int y);
};

// The point choices through the level's per-tile queries.
Point plain_farthest_tile(Level& level, int x, int y);
Point plain_farthest_from_all(Level& level, const PointList& points);
Point plain_nearest_clear_tile(Level& level, int x, int y, int min_mountain);
void plain_mark_start_region_known(Level& level, int x, int y);
void plain_spread_points(Level& level, PointList& list, int n);
