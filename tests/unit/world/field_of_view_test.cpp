/*
 * Checks what a viewer on a tile map can see, at three levels: a single line between two tiles,
 * the more lenient can_see, and the whole field of view that compute_view writes into the tile
 * flags. Small hand-drawn maps pin down the rules. Random maps then compare the faster paths with
 * simpler ones: the sight index in the level's scratch data against the level's own line walk, and
 * compute_view against model_view, which runs on a second level given the same terrain changes.
 * The generators are seeded by loop counters, so a failing seed in the trace rebuilds the same
 * map.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "view_fixture.h"
#include "world/level_scratch.h"
#include "world/terrain.h"

namespace {

// The end tiles are not tested for blocking, so a wall can be seen and can be looked out from, but
// both ends must be on the map. The line keeps to its long axis before stepping aside: from 0,0 to
// 3,2 it enters 1,0 and not 1,1, although the exact height at x = 1 is 0.67. The paired shallow
// and steep cases put a wall on each of those two tiles in turn, so a change in rounding fails one
// of them.
TEST_F(ViewTest, LineOfSightTestsOnlyTheTilesBetweenTheEnds) {
    struct Line {
        const char* what;
        std::vector<std::string> rows;
        int x1, y1, x2, y2;
        bool expected;
    };
    const Line cases[] = {
        {"a wall in between", {"..#.."}, 0, 0, 4, 0, false},
        {"a wall at the far end", {"..#.."}, 0, 0, 2, 0, true},
        {"a wall at the near end", {"..#.."}, 2, 0, 0, 0, true},
        {"touching walls", {"##"}, 0, 0, 1, 0, true},
        {"the same tile", {"#"}, 0, 0, 0, 0, true},
        {"off the map", {"....."}, 0, 0, 5, 0, false},
        {"from off the map", {"....."}, -1, 0, 1, 0, false},
        {"diagonal past a wall corner", {".#.", "#..", "..."}, 0, 0, 2, 2, true},
        {"diagonal through a wall", {"...", ".#.", "..."}, 0, 0, 2, 2, false},
        {"shallow line steps late", {".#..", "....", "...."}, 0, 0, 3, 2, false},
        {"shallow line misses a wall below it", {"....", ".#..", "...."}, 0, 0, 3, 2, true},
        {"steep line steps late", {"...", "#..", "...", "..."}, 0, 0, 2, 3, false},
        {"steep line misses a wall beside it", {"...", ".#.", "...", "..."}, 0, 0, 2, 3, true},
        {"forest blocks sight", {".f."}, 0, 0, 2, 0, false},
        {"water and bridges do not", {".~=."}, 0, 0, 3, 0, true},
    };
    for (const Line& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.rows);
        EXPECT_EQ(c.expected, level->line_of_sight(c.x1, c.y1, c.x2, c.y2));
    }
}

// The viewer stands at 2,3 and the only gap in the wall row is at 3,2. A line to any of the row 0
// targets first enters 2,2, which is wall, so line_of_sight fails while can_see succeeds. Target
// 0,1 keeps the leniency bounded: it stays hidden from both. Target 3,3 touches the viewer and
// passes both.
TEST_F(ViewTest, ViewerSeesPastADoorFrameBesideHim) {
    build({"......", "......", "###.##", "..@..."});
    struct Target {
        int x, y;
        bool straight;
        bool seen;
    };
    const Target cases[] = {
        {4, 0, false, true}, {1, 0, false, true}, {3, 0, false, true}, {0, 1, false, false}, {3, 3, true, true}};
    for (const Target& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.straight, level->line_of_sight(2, 3, c.x, c.y));
        EXPECT_EQ(c.seen, level->can_see(2, 3, c.x, c.y));
    }
}

TEST_F(ViewTest, ClosedRoomIsSeenWithItsWallsAndNothingBeyond) {
    build({"........", ".#####..", ".#...#..", ".#.@.#..", ".#...#..", ".#####..", "........"});
    // Two stale marks outside the room show which flags outlive a view. The tile at 0,0 loses its
    // visible flag but stays known, so it reads k, while 7,6 was only visible and ends up blank.
    level->set_tile_flag(0, 0, TILE_KNOWN | TILE_VISIBLE, true);
    level->set_tile_flag(7, 6, TILE_VISIBLE, true);
    level->compute_view(3, 3);
    const std::vector<std::string> expected = {"k-------", "-VVVVV--", "-VVVVV--", "-VVVVV--",
                                               "-VVVVV--", "-VVVVV--", "--------"};
    EXPECT_EQ(expected, sight_picture(*level));
}

TEST_F(ViewTest, ViewerOffTheMapSeesNothing) {
    // An off-map viewer still ends the previous view: the visible flag is cleared across the map,
    // and what was known stays known.
    build({"...", "..."});
    level->set_flag_everywhere(TILE_VISIBLE | TILE_KNOWN, true);
    level->compute_view(-1, 0);
    EXPECT_EQ((std::vector<std::string>{"kkk", "kkk"}), sight_picture(*level));
}

// The field of view exactly as the ring walk reads, with the plain line walk.
void model_view(Level& level, int x, int y) {
    level.set_flag_everywhere(TILE_VISIBLE, false);
    if (!level.in_bounds(x, y)) return;
    level.set_tile_flag(x, y, TILE_VISIBLE | TILE_KNOWN, true);
    // The farthest ring that can touch the map is one less than its longer side, so a 5 by 3 map
    // needs rings 1 to 4 at most, wherever the viewer stands.
    int rings = level.width > level.height ? level.width : level.height;
    for (int i = 1; i < rings; ++i) {
        bool seen = false;
        for (int j = -i; j <= i; ++j) {
            int s = (j > 0) - (j < 0);
            // One row for each side of the ring: the tile itself, its neighbour one step inward,
            // and the neighbour that is also one step nearer the axis through the viewer. With i =
            // 3 and j = 2 on the lower side, the tile x+2,y+3 leans on x+2,y+2 and x+1,y+2. At j =
            // 0 the two neighbours are the same tile.
            const int tiles[4][6] = {
                {x + j, y + i, x + j, y + i - 1, x + j - s, y + i - 1},
                {x + j, y - i, x + j, y - i + 1, x + j - s, y - i + 1},
                {x + i, y + j, x + i - 1, y + j, x + i - 1, y + j - s},
                {x - i, y + j, x - i + 1, y + j, x - i + 1, y + j - s},
            };
            for (const auto& t : tiles) {
                // Sight has to spread from a tile already marked visible, so a tile that can_see
                // would accept is still left out when both inward neighbours are dark. Marks made
                // earlier in the same ring count too: a corner's straight neighbour lies in its
                // own ring, and each corner is tried from both sides that meet there.
                if (!level.is_visible(t[2], t[3]) && !level.is_visible(t[4], t[5])) continue;
                if (!level.can_see(x, y, t[0], t[1])) continue;
                level.set_tile_flag(t[0], t[1], TILE_VISIBLE | TILE_KNOWN, true);
                seen = true;
            }
        }
        // Every tile of the next ring depends on this ring or, at the corners, on tiles of its own
        // ring that do. Once a ring adds nothing, no later ring can.
        if (!seen) break;
    }
}

// Uses one draw per tile in row-major order, so the seed and the arguments fix the map. A single
// roll decides both whether the tile blocks and which kind it is: with wall_percent 10, rolls 0,
// 3, 6 and 9 give forest, the other rolls below 10 give wall, and from 10 up multiples of 7 such
// as 14 give water.
std::vector<std::string> random_rows(std::mt19937& gen, int w, int h, int wall_percent) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            int roll = static_cast<int>(gen() % 100);
            row += roll < wall_percent ? (roll % 3 == 0 ? 'f' : '#') : (roll % 7 == 0 ? '~' : '.');
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ViewTest, IndexedLineOfSightAgreesWithTheStepwiseWalk) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        int w = 2 + static_cast<int>(gen() % 12);
        int h = 2 + static_cast<int>(gen() % 12);
        build(random_rows(gen, w, h, static_cast<int>(gen() % 60)));
        // The index is built from the finished map, after which the level's own walk serves as the
        // reference for it.
        level->scratch().sight.build(*level);
        // The loops run one tile past each side of the map, so off-map ends are compared as well.
        // A 13 by 13 map already gives 15 to the fourth power, or 50625 pairs, which is why
        // can_see is compared only for start tiles on every third diagonal.
        for (int y1 = -1; y1 <= h; ++y1)
            for (int x1 = -1; x1 <= w; ++x1)
                for (int y2 = -1; y2 <= h; ++y2)
                    for (int x2 = -1; x2 <= w; ++x2) {
                        ASSERT_EQ(level->line_of_sight(x1, y1, x2, y2),
                                  level->scratch().sight.line_of_sight(x1, y1, x2, y2))
                            << x1 << "," << y1 << " to " << x2 << "," << y2;
                        if ((x1 + y1) % 3 == 0) {
                            ASSERT_EQ(level->can_see(x1, y1, x2, y2), level->scratch().sight.can_see(x1, y1, x2, y2));
                        }
                    }
    }
}

// Lines long enough to be looked at a stretch at a time, on sparse maps where
// many stretches are clear and a few are not.
TEST_F(ViewTest, IndexedLineOfSightAgreesOnLongLines) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        int w = 40 + static_cast<int>(gen() % 60);
        int h = 40 + static_cast<int>(gen() % 60);
        // Between 1 and 6 percent of the tiles block. Sides run from 40 to 99, too large to try
        // every pair, so 20000 random lines are sampled, with both ends on the map.
        build(random_rows(gen, w, h, 1 + static_cast<int>(gen() % 6)));
        level->scratch().sight.build(*level);
        for (int line = 0; line < 20000; ++line) {
            int x1 = static_cast<int>(gen() % w), y1 = static_cast<int>(gen() % h);
            int x2 = static_cast<int>(gen() % w), y2 = static_cast<int>(gen() % h);
            ASSERT_EQ(level->line_of_sight(x1, y1, x2, y2), level->scratch().sight.line_of_sight(x1, y1, x2, y2))
                << x1 << "," << y1 << " to " << x2 << "," << y2;
        }
    }
}

TEST_F(ViewTest, FieldOfViewMatchesThePlainRingWalk) {
    struct Maps {
        const char* what;
        unsigned seeds;
        int min_side, width_spread, height_spread, wall_spread;
    };
    // Small cluttered maps, small maps mostly wall, and large sparse ones where
    // sight runs far along a few lines while most of each ring stays out of view.
    const Maps kinds[] = {{"small", 60, 3, 14, 10, 45}, {"dense", 30, 3, 14, 10, 75}, {"large", 8, 40, 60, 60, 6}};
    for (const Maps& kind : kinds) {
        for (unsigned seed = 1; seed <= kind.seeds; ++seed) {
            SCOPED_TRACE(std::string(kind.what) + " seed " + std::to_string(seed));
            std::mt19937 gen(seed);
            int w = kind.min_side + static_cast<int>(gen() % kind.width_spread);
            int h = kind.min_side + static_cast<int>(gen() % kind.height_spread);
            std::vector<std::string> rows = random_rows(gen, w, h, static_cast<int>(gen() % kind.wall_spread));
            build(rows);
            // The model is a separate level made from the same rows. It needs the same terrain
            // writes and the same viewers in the same order, because known tiles add up over all
            // six views and the pictures compare them too.
            Level* model = make_level(rows, view_legend());
            for (int viewer = 0; viewer < 6; ++viewer) {
                int x = static_cast<int>(gen() % w);
                int y = static_cast<int>(gen() % h);
                if (viewer % 2 == 1) {
                    // Terrain changes between views must show in the next one, whether
                    // or not they change what blocks sight.
                    int cx = static_cast<int>(gen() % w);
                    int cy = static_cast<int>(gen() % h);
                    int now = level->terrain_at(cx, cy);
                    int type = now == TERRAIN_WALL ? TERRAIN_GRASS : TERRAIN_WALL;
                    // The fourth viewer usually gets a change between grass and water, which
                    // leaves sight as it was. The second and sixth turn wall into grass or
                    // anything else into wall, which does change what blocks.
                    if (viewer == 3 && now != TERRAIN_WALL) type = now == TERRAIN_WATER ? TERRAIN_GRASS : TERRAIN_WATER;
                    level->set_terrain(cx, cy, type);
                    model->set_terrain(cx, cy, type);
                }
                level->compute_view(x, y);
                model_view(*model, x, y);
                ASSERT_EQ(sight_picture(*model), sight_picture(*level)) << "viewer " << x << "," << y;
            }
            delete model;
        }
    }
}

// Viewers that look again from where they stood, with the terrain changing
// between views (near them and far off, a tile or many, sometimes written in
// place after the sight index let go of the grid), and the map memory forgotten
// now and then.
TEST_F(ViewTest, ViewsFromPlacesSeenBeforeFollowTheTerrain) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        int w = 3 + static_cast<int>(gen() % 40);
        int h = 3 + static_cast<int>(gen() % 30);
        std::vector<std::string> rows = random_rows(gen, w, h, static_cast<int>(gen() % 40));
        build(rows);
        Level* model = make_level(rows, view_legend());
        // Forty views share three places, so returning to an earlier place is certain, often with
        // other views and terrain changes in between.
        int places[3][2];
        for (auto& place : places) {
            place[0] = static_cast<int>(gen() % w);
            place[1] = static_cast<int>(gen() % h);
        }
        for (int view = 0; view < 40; ++view) {
            // A quarter of the views follow no change at all, and about one in eight of the rest
            // follows a burst of a third of the map, for example 30 writes on a 10 by 9 map. Tiles
            // may repeat within a burst; both levels take the writes in the same order, so they
            // still agree.
            int changes = gen() % 4 == 0 ? 0 : (gen() % 8 == 0 ? w * h / 3 : 1);
            bool in_place = gen() % 3 == 0;
            if (in_place) level->scratch().sight.let_go();
            for (int c = 0; c < changes; ++c) {
                int cx = static_cast<int>(gen() % w);
                int cy = static_cast<int>(gen() % h);
                const TerrainType types[] = {TERRAIN_WALL, TERRAIN_FOREST, TERRAIN_GRASS, TERRAIN_WATER};
                TerrainType type = types[gen() % 4];
                if (in_place) {
                    // A count of 1 shows that the level alone holds the grid, so the write below
                    // cannot alter terrain another holder still reads. The write bypasses
                    // set_terrain and addresses the tile row by row: 3,2 on a map 10 wide is
                    // element 23.
                    ASSERT_EQ(1, level->terrain.ref_count());
                    level->terrain.writable()[cx + cy * w] = type;
                } else {
                    level->set_terrain(cx, cy, type);
                }
                model->set_terrain(cx, cy, type);
            }
            if (gen() % 10 == 0) {
                // Forgetting the map leaves the terrain alone, so a repeated view must mark its
                // tiles known again even if nothing that blocks sight has changed.
                level->set_flag_everywhere(TILE_KNOWN, false);
                model->set_flag_everywhere(TILE_KNOWN, false);
            }
            const int* place = places[gen() % 3];
            level->compute_view(place[0], place[1]);
            model_view(*model, place[0], place[1]);
            ASSERT_EQ(sight_picture(*model), sight_picture(*level)) << "view " << view;
        }
        delete model;
    }
}

// The next view clears what the last one marked, and whatever else was set
// visible in between.
TEST_F(ViewTest, EachViewReplacesTheOneBefore) {
    const std::vector<std::string> rows = {".....#....", ".....#....", ".....#....", "..........", ".....#...."};
    build(rows);
    Level* model = make_level(rows, view_legend());
    level->compute_view(1, 1);
    model_view(*model, 1, 1);
    // The model needs no matching mark, since model_view clears the visible flag everywhere first.
    // From 8,1 the wall column at x = 5 hides 0,0, so the mark must be gone after the second view.
    level->set_tile_flag(0, 0, TILE_VISIBLE, true);
    level->compute_view(8, 1);
    model_view(*model, 8, 1);
    EXPECT_FALSE(level->is_visible(0, 0));
    EXPECT_EQ(sight_picture(*model), sight_picture(*level));
    delete model;
}

TEST_F(ViewTest, FirstCreatureAlongStopsAtRangeWallsAndTheEdge) {
    struct Shot {
        const char* what;
        std::vector<std::string> rows;
        int range, dx, dy;
        int expected;  // creature type found, or -1 for none
    };
    // The first step is taken before the range is checked, so range 0 and range 1 both look at
    // exactly one tile. The creature on a tile is looked for before the tile's opacity ends the
    // search, which is why the one in forest is found while the one behind a wall is not.
    const Shot cases[] = {
        {"range 1 looks at one tile", {"@.1"}, 1, 1, 0, -1},
        {"range 2 reaches the second", {"@.1"}, 2, 1, 0, CREATURE_PRIMUS},
        {"the nearest is found", {"@.12"}, 9, 1, 0, CREATURE_PRIMUS},
        {"a wall stops the search", {"@.#1"}, 9, 1, 0, -1},
        {"a creature in opaque forest is still found", {"@.3"}, 9, 1, 0, CREATURE_TREO},
        {"the edge ends the search", {"@.."}, 9, 1, 0, -1},
        {"diagonal", {"@..", "...", "..2"}, 2, 1, 1, CREATURE_DEUCE},
        {"range 0 still looks at one tile", {"@1"}, 0, 1, 0, CREATURE_PRIMUS},
    };
    for (const Shot& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.rows);
        Creature* found = level->first_creature_along(0, 0, c.range, c.dx, c.dy);
        EXPECT_EQ(c.expected, found ? found->type : -1);
    }
}

}  // namespace
