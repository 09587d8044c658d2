// The fast distance maps, labellings, caches and point choices against the
// plain algorithms on many seeded levels: every value, every answer, every
// random draw and the cache's order must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "creature/creature.h"
#include "plain_maps.h"
#include "world/item.h"
#include "world/level.h"
#include "world/level_scratch.h"
#include "world/safe_regions.h"
#include "world/terrain.h"
#include "world/walk_search.h"

namespace {

struct Shape {
    int width;
    int height;
};

// Many small levels, a few wide or tall ones, and the odd single row or tile.
std::vector<Shape> shapes_for(uint32_t seed) {
    std::mt19937 gen(seed * 7919u + 1);
    std::vector<Shape> shapes;
    for (int i = 0; i < 6; ++i)
        shapes.push_back(Shape{1 + static_cast<int>(gen() % 40), 1 + static_cast<int>(gen() % 30)});
    return shapes;
}

constexpr uint32_t SEEDS = 40;

std::string where(uint32_t seed, const Level& level) {
    return "seed " + std::to_string(seed) + ", " + std::to_string(level.width) + "x" + std::to_string(level.height);
}

}  // namespace

TEST(FastMapsTest, WalkDangerAndMountainMapsEqualThePlainSearches) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr fast = seeded_level(seed, shape.width, shape.height);
            LevelPtr plain = seeded_level(seed, shape.width, shape.height);
            std::mt19937 gen(seed);
            for (int k = 0; k < 4; ++k) {
                int x = static_cast<int>(gen() % fast->width);
                int y = static_cast<int>(gen() % fast->height);
                ASSERT_EQ(cells_of(fast->walk_map_from(x, y)), plain_walk_map(*plain, x, y))
                    << where(seed, *fast) << " from " << x << "," << y;
            }
            ASSERT_EQ(cells_of(fast->danger_map()), plain_danger_map(*plain)) << where(seed, *fast);
            // Looking for items drops the same stale hints.
            ASSERT_EQ(cells_of(fast->tile_flags), cells_of(plain->tile_flags)) << where(seed, *fast);
            ASSERT_EQ(cells_of(fast->mountain_distance_map()), plain_mountain_map(*plain)) << where(seed, *fast);
        }
    }
}

// A search begun again on the tiles of the last, from a tile that search
// reached or not, after it ran to its end or stopped early, gives every tile
// the distance of a search made afresh.
TEST(FastMapsTest, WalkSearchesBegunAgainEqualThePlainSearches) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr level = seeded_level(seed, shape.width, shape.height);
            WalkSearch search;
            search.reset(level->width, level->height);
            open_walkable(*level, search);
            const std::vector<uint8_t> tiles = search.tiles();
            std::vector<int> cells(static_cast<size_t>(level->width) * level->height);
            std::mt19937 gen(seed);
            for (int k = 0; k < 9; ++k) {
                int x = static_cast<int>(gen() % level->width);
                int y = static_cast<int>(gen() % level->height);
                search.restart_like(level->width, level->height, tiles, x, y);
                if (k % 3 == 2) {
                    search.distance_to(static_cast<int>(gen() % level->width), static_cast<int>(gen() % level->height));
                    continue;
                }
                search.run(cells.data());
                ASSERT_EQ(cells, plain_walk_map(*level, x, y)) << where(seed, *level) << " from " << x << "," << y;
            }
        }
    }
}

// Levels of the search larger than the room its queues start with: on open
// grass the distance from one tile is the larger of the two offsets, and from
// the whole top band of rows it is the count of rows below the band.
TEST(FastMapsTest, WalkSearchesWhoseLevelsOutgrowTheQueues) {
    Level level;
    level.resize(1201, 1201);
    level.terrain.fill(TERRAIN_GRASS);
    level.invalidate_caches();
    const IntGrid from_middle = level.walk_map_from(600, 600);
    WalkSearch search;
    search.reset(level.width, level.height);
    open_walkable(level, search);
    constexpr int BAND = 10;
    for (int y = 0; y < BAND; ++y)
        for (int x = 0; x < level.width; ++x) search.add_source(x, y);
    std::vector<int> from_band(static_cast<size_t>(level.width) * level.height);
    search.run(from_band.data());
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            ASSERT_EQ(from_middle.get(x, y), std::max(std::abs(x - 600), std::abs(y - 600))) << x << "," << y;
            ASSERT_EQ(from_band[static_cast<size_t>(y) * level.width + x], std::max(0, y - (BAND - 1)))
                << x << "," << y;
        }
    }
}

// A search below the nearer of two other tiles' distances gives the exact
// distance wherever that is below the limit, and elsewhere none or one at
// least the limit.
TEST(FastMapsTest, WalkSearchBelowALimitMeasuresWhatItBringsBelow) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr level = seeded_level(seed, shape.width, shape.height);
            const int w = level->width;
            const int h = level->height;
            std::mt19937 gen(seed);
            auto random_walkable = [&]() {
                for (int tries = 0; tries < 100; ++tries) {
                    Point p{static_cast<int>(gen() % w), static_cast<int>(gen() % h)};
                    if (level->is_walkable(p.x, p.y)) return p;
                }
                return Point{-1, -1};
            };
            const Point a = random_walkable();
            const Point b = random_walkable();
            const Point p = random_walkable();
            if (a.x < 0 || b.x < 0 || p.x < 0) continue;
            const std::vector<int> from_a = plain_walk_map(*level, a.x, a.y);
            const std::vector<int> from_b = plain_walk_map(*level, b.x, b.y);
            const std::vector<int> from_p = plain_walk_map(*level, p.x, p.y);
            std::vector<int16_t> limit(static_cast<size_t>(w + 2) * (h + 2), -1);
            WalkSearch search;
            search.reset(w, h);
            open_walkable(*level, search);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    if (from_a[i] >= 0 && from_b[i] >= 0)
                        limit[search.padded(x, y)] = static_cast<int16_t>(std::min(from_a[i], from_b[i]));
                }
            }
            search.add_source(p.x, p.y);
            search.run_below(limit.data());
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int want = from_p[static_cast<size_t>(y) * w + x];
                    const int got = search.kept_row(y)[x];
                    const int below = limit[search.padded(x, y)];
                    if (want < 0 || want < below)
                        ASSERT_EQ(got, want) << where(seed, *level) << " at " << x << "," << y;
                    else
                        ASSERT_TRUE(got == -1 || (got >= want && got >= below))
                            << where(seed, *level) << " at " << x << "," << y << ": " << got;
                }
            }
        }
    }
}

TEST(FastMapsTest, MapsOfRandomMapsEqualThePlainSearches) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        int size = static_cast<int>(seed % 3);
        LevelPtr fast = seeded_random_map(seed, size, 2, 1);
        LevelPtr plain = seeded_random_map(seed, size, 2, 1);
        for (int step = 0; step < 10; ++step) {
            fast->update_environment(true);
            plain->update_environment(true);
        }
        Creature* father = fast->find_creature(CREATURE_YOU);
        ASSERT_NE(father, nullptr);
        EXPECT_EQ(cells_of(fast->walk_map_from(father->x, father->y)), plain_walk_map(*plain, father->x, father->y));
        EXPECT_EQ(cells_of(fast->danger_map()), plain_danger_map(*plain)) << "seed " << seed;
        EXPECT_EQ(cells_of(fast->mountain_distance_map()), plain_mountain_map(*plain));
        for (int threshold : {0, 1, 3, 6})
            EXPECT_EQ(regions_of_labels(fast->safe_regions(threshold)), plain_safe_regions(*plain, threshold));
    }
}

// The largest maps' rows are a constant apart in the searches: the same maps
// there, once the rivers have grown.
TEST(FastMapsTest, MapsOfAGargantuanMapEqualThePlainSearches) {
    LevelPtr fast = seeded_random_map(3, 4, 5, 5);
    LevelPtr plain = seeded_random_map(3, 4, 5, 5);
    for (int i = 0; i < 40; ++i) {
        fast->update_environment(true);
        plain->update_environment(true);
    }
    Creature* father = fast->find_creature(CREATURE_YOU);
    ASSERT_NE(father, nullptr);
    EXPECT_EQ(cells_of(fast->danger_map()), plain_danger_map(*plain));
    EXPECT_EQ(cells_of(fast->tile_flags), cells_of(plain->tile_flags));
    EXPECT_EQ(cells_of(fast->walk_map_from(father->x, father->y)), plain_walk_map(*plain, father->x, father->y));
}

namespace {

// The same change on both levels: a tile turned to water, fire, land or a wall,
// or an item put down, taken away or moved.
void change_both(Level& a, Level& b, std::mt19937& gen) {
    const int types[] = {TERRAIN_WATER, TERRAIN_BRUSH_FIRE,  TERRAIN_FOREST_FIRE, TERRAIN_GRASS,
                         TERRAIN_MUD,   TERRAIN_BURNT_GRASS, TERRAIN_WALL,        TERRAIN_BRIDGE};
    const int x = static_cast<int>(gen() % static_cast<uint32_t>(a.width));
    const int y = static_cast<int>(gen() % static_cast<uint32_t>(a.height));
    const uint32_t what = gen() % 6;
    if (what < 3) {
        const int type = types[gen() % (sizeof types / sizeof types[0])];
        a.set_terrain(x, y, type);
        b.set_terrain(x, y, type);
    } else if (what == 3 || !a.items) {
        for (Level* level : {&a, &b}) {
            Item* item = item_new(ITEM_LARGE_ROCK);
            item->x = x;
            item->y = y;
            level->add_item(item);
        }
    } else {
        for (Level* level : {&a, &b}) {
            Item* item = level->items;
            if (what == 4) {
                level->remove_item(item);
                item_destroy_single(item);
            } else {
                level->move_item(item, x, y);
            }
        }
    }
}

}  // namespace

// The danger distances follow terrain changes and the items moved since the last
// change: the same as a whole search on the level as it is then.
TEST(FastMapsTest, DangerDistancesFollowChangesAsTheirPlainSearch) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr fast = seeded_level(seed, shape.width, shape.height);
            LevelPtr plain = seeded_level(seed, shape.width, shape.height);
            std::mt19937 gen(seed);
            for (int step = 0; step < 12; ++step) {
                const int changes = 1 + static_cast<int>(gen() % (step % 3 == 0 ? 40 : 3));
                for (int k = 0; k < changes; ++k) change_both(*fast, *plain, gen);
                // A whole search asked for in between starts what is followed afresh.
                if (step % 4 == 2) fast->danger_map();
                // Items moving alone leave the map as it was: a terrain change refreshes it.
                fast->invalidate_caches();
                fast->danger_distance(0, 0);
                ASSERT_EQ(cells_of(fast->danger_cache), plain_danger_map(*plain))
                    << where(seed, *fast) << " step " << step;
                ASSERT_EQ(cells_of(fast->tile_flags), cells_of(plain->tile_flags)) << where(seed, *fast);
            }
        }
    }
}

// The rivers and fires of a Gargantuan map, update after update.
TEST(FastMapsTest, DangerDistancesOfAGargantuanMapFollowItsUpdates) {
    LevelPtr fast = seeded_random_map(5, 4, 5, 5);
    LevelPtr plain = seeded_random_map(5, 4, 5, 5);
    for (int i = 1; i <= 30; ++i) {
        fast->update_environment(true);
        plain->update_environment(true);
        fast->danger_distance(0, 0);
        if (i % 15 == 0) {
            ASSERT_EQ(cells_of(fast->danger_cache), plain_danger_map(*plain)) << "update " << i;
        }
    }
}

TEST(FastMapsTest, SafeRegionsPartitionTheTilesAsThePlainJoins) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr fast = seeded_level(seed, shape.width, shape.height);
            LevelPtr plain = seeded_level(seed, shape.width, shape.height);
            // Below, at and past the distance an unreached tile stands for, too.
            for (int threshold : {-1, 0, 1, 2, 4, NO_DANGER_DISTANCE, NO_DANGER_DISTANCE + 1})
                ASSERT_EQ(regions_of_labels(fast->safe_regions(threshold)), plain_safe_regions(*plain, threshold))
                    << where(seed, *fast) << " threshold " << threshold;
        }
    }
}

// Children with different margins ask in turn; the answers must be those of a
// labelling built afresh for every question, also across terrain changes.
TEST(FastMapsTest, SameSafeRegionAnswersForEveryThresholdInAnyOrder) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        LevelPtr level = seeded_level(seed, 24, 18);
        std::mt19937 gen(seed);
        std::vector<std::vector<int>> regions(8);
        auto fresh = [&]() {
            for (int t = 0; t < 8; ++t) regions[t] = plain_safe_regions(*level, t);
        };
        fresh();
        for (int ask = 0; ask < 300; ++ask) {
            if (gen() % 60 == 0) {
                level->set_terrain(static_cast<int>(gen() % 24), static_cast<int>(gen() % 18), TERRAIN_WATER);
                fresh();
            }
            int threshold = static_cast<int>(gen() % 8);
            int x1 = static_cast<int>(gen() % 26) - 1, y1 = static_cast<int>(gen() % 20) - 1;
            int x2 = static_cast<int>(gen() % 26) - 1, y2 = static_cast<int>(gen() % 20) - 1;
            bool expected = false;
            if (level->in_bounds(x1, y1) && level->in_bounds(x2, y2)) {
                int r1 = regions[threshold][y1 * 24 + x1];
                expected = r1 != -1 && r1 == regions[threshold][y2 * 24 + x2];
            }
            ASSERT_EQ(level->same_safe_region(x1, y1, x2, y2, threshold), expected)
                << "seed " << seed << " ask " << ask << " threshold " << threshold;
        }
    }
}

// On a level large enough that some questions are left to a whole labelling
// and others are answered by what was found before: tiles near each other and
// far apart, land turned to water and water to land in between, and the region
// scans of the point choices after the questions.
TEST(FastMapsTest, SameSafeRegionOnALargeLevelAnswersAsThePlainLabelling) {
    const int w = 150;
    const int h = 110;
    const int thresholds[] = {0, 1, 3};
    int labelled = 0;
    int searched = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        LevelPtr level = seeded_level(seed, w, h);
        std::mt19937 gen(seed);
        auto below = [&gen](int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); };
        std::vector<std::vector<int>> regions(3);
        for (int change = 0; change < 8; ++change) {
            for (int t = 0; t < 3; ++t) regions[t] = plain_safe_regions(*level, thresholds[t]);
            for (int ask = 0; ask < 60; ++ask) {
                const int t = below(3);
                const int x1 = below(w), y1 = below(h);
                const bool near = below(3) != 0;
                const int x2 = near ? std::min(w - 1, std::max(0, x1 + below(25) - 12)) : below(w);
                const int y2 = near ? std::min(h - 1, std::max(0, y1 + below(25) - 12)) : below(h);
                const int r1 = regions[t][y1 * w + x1];
                const bool expected = r1 != -1 && r1 == regions[t][y2 * w + x2];
                ASSERT_EQ(level->same_safe_region(x1, y1, x2, y2, thresholds[t]), expected)
                    << "seed " << seed << " change " << change << " ask " << ask;
                (level->safe_region_cache.empty() ? searched : labelled) += 1;
            }
            const int x = below(w), y = below(h);
            std::vector<uint8_t> in_region;
            safe_region_of(*level, x, y, in_region);
            const int r = plain_safe_regions(*level, 0)[y * w + x];
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(in_region[i] != 0, r != -1 && regions[0][i] == r) << "seed " << seed << " tile " << i;
            for (int k = 0; k < 12; ++k) {
                const int kinds[] = {TERRAIN_WATER, TERRAIN_GRASS, TERRAIN_WALL, TERRAIN_BRUSH_FIRE};
                level->set_terrain(below(w), below(h), kinds[below(4)]);
            }
        }
    }
    EXPECT_GT(labelled, 0);
    EXPECT_GT(searched, 0);
}

// The cache answers from either end and moves sources to the front as the rules
// say, with every source it has ever been asked for; only the maps it holds are
// limited. Sources on walls and water make the two ends answer differently, so
// the order of the entries shows in the answers.
TEST(FastMapsTest, WalkCacheAnswersAndOrdersAsTheUnlimitedCache) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        LevelPtr level = seeded_level(seed, 40, 30);
        PlainWalkCache plain;
        std::mt19937 gen(seed);
        // Few enough squares that they come back, many enough to overflow what is held.
        std::vector<Point> squares;
        for (int i = 0; i < 120; ++i)
            squares.push_back(Point{static_cast<int>(gen() % 40), static_cast<int>(gen() % 30)});
        for (int ask = 0; ask < 1500; ++ask) {
            Point a = squares[gen() % squares.size()];
            Point b = gen() % 3 == 0 ? Point{static_cast<int>(gen() % 40), static_cast<int>(gen() % 30)}
                                     : squares[gen() % squares.size()];
            if (gen() % 10 == 0) {
                ASSERT_EQ(cells_of(level->cached_walk_map(a.x, a.y)), plain.cached_walk_map(*level, a.x, a.y))
                    << "seed " << seed << " ask " << ask;
            } else {
                ASSERT_EQ(level->walk_distance(a.x, a.y, b.x, b.y), plain.walk_distance(*level, a.x, a.y, b.x, b.y))
                    << "seed " << seed << " ask " << ask;
            }
            ASSERT_EQ(level->walk_map_sources.size(), static_cast<int>(plain.sources.size()));
            for (size_t i = 0; i < plain.sources.size(); ++i) {
                ASSERT_EQ(level->walk_map_sources.at(static_cast<int>(i)).x, plain.sources[i].x);
                ASSERT_EQ(level->walk_map_sources.at(static_cast<int>(i)).y, plain.sources[i].y);
            }
        }
        // Only so many maps are held at once.
        int held = 0;
        for (int i = 0; i < level->walk_maps.size(); ++i) held += !level->walk_maps.ref(i).empty();
        EXPECT_LT(held, 120);
        EXPECT_LE(static_cast<int>(level->scratch().unfinished_walks.size()), 8);
    }
}

namespace {

struct Choice {
    int which;  // 0 farthest tile, 1 nearest clear tile, 2 farthest from all, 3 spread points
    int x;
    int y;
    int number;  // the mountain distance, or the count of spread points
    PointList points;
    uint32_t draws;
};

Choice choice_for(std::mt19937& gen, const Level& level) {
    Choice c;
    c.which = static_cast<int>(gen() % 4);
    c.x = static_cast<int>(gen() % level.width);
    c.y = static_cast<int>(gen() % level.height);
    c.number = static_cast<int>(gen() % 5);
    for (int n = static_cast<int>(gen() % 4); n > 0; --n)
        c.points.append(Point{static_cast<int>(gen() % level.width), static_cast<int>(gen() % level.height)});
    c.draws = gen();
    return c;
}

// The point chosen and the generator's next number (which tells how many were drawn).
struct Outcome {
    Point point;
    PointList spread;
    uint32_t next;
};

Outcome run_fast(Level& level, const Choice& c) {
    rand_seed(c.draws);
    Outcome o;
    if (c.which == 0) o.point = level.farthest_tile(c.x, c.y);
    if (c.which == 1) o.point = level.nearest_clear_tile(c.x, c.y, c.number);
    if (c.which == 2) o.point = level.farthest_from_all(c.points);
    // The spread points are the choice of case 2, made over and over.
    if (c.which == 3)
        while (o.spread.size() < c.number) o.spread.append(level.farthest_from_all(o.spread));
    o.next = rand_next();
    return o;
}

Outcome run_plain(Level& level, const Choice& c) {
    rand_seed(c.draws);
    Outcome o;
    if (c.which == 0) o.point = plain_farthest_tile(level, c.x, c.y);
    if (c.which == 1) o.point = plain_nearest_clear_tile(level, c.x, c.y, c.number);
    if (c.which == 2) o.point = plain_farthest_from_all(level, c.points);
    if (c.which == 3) plain_spread_points(level, o.spread, c.number);
    o.next = rand_next();
    return o;
}

void expect_same(Level& fast, Level& plain, const Outcome& got, const Outcome& want, const std::string& context) {
    ASSERT_EQ(got.point.x, want.point.x) << context;
    ASSERT_EQ(got.point.y, want.point.y) << context;
    ASSERT_EQ(got.next, want.next) << context << ": a different number of draws";
    ASSERT_EQ(got.spread.size(), want.spread.size()) << context;
    for (int i = 0; i < got.spread.size(); ++i) {
        ASSERT_EQ(got.spread.at(i).x, want.spread.at(i).x) << context << " point " << i;
        ASSERT_EQ(got.spread.at(i).y, want.spread.at(i).y) << context << " point " << i;
    }
    ASSERT_EQ(fast.walk_map_sources.size(), plain.walk_map_sources.size()) << context;
    for (int i = 0; i < fast.walk_map_sources.size(); ++i) {
        ASSERT_EQ(fast.walk_map_sources.at(i).x, plain.walk_map_sources.at(i).x) << context << " entry " << i;
        ASSERT_EQ(fast.walk_map_sources.at(i).y, plain.walk_map_sources.at(i).y) << context << " entry " << i;
    }
}

}  // namespace

// Both levels answer the per-tile queries the plain scans make with the same
// caches; the scans and the shortcuts must leave those caches alike too.
TEST(FastMapsTest, PointChoicesChooseAndDrawAsThePlainScans) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr fast = seeded_level(seed, shape.width, shape.height);
            LevelPtr plain = seeded_level(seed, shape.width, shape.height);
            std::mt19937 gen(seed);
            for (int k = 0; k < 4; ++k) {
                Choice c = choice_for(gen, *fast);
                Outcome got = run_fast(*fast, c);
                Outcome want = run_plain(*plain, c);
                expect_same(*fast, *plain, got, want,
                            where(seed, *fast) + " choice " + std::to_string(c.which) + " at " + std::to_string(c.x) +
                                "," + std::to_string(c.y));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

TEST(FastMapsTest, PointChoicesOnRandomMapsChooseAndDrawAsThePlainScans) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        int size = static_cast<int>(seed % 3);
        LevelPtr fast = seeded_random_map(seed, size, 1, 2);
        LevelPtr plain = seeded_random_map(seed, size, 1, 2);
        std::mt19937 gen(seed);
        for (int k = 0; k < 6; ++k) {
            Choice c = choice_for(gen, *fast);
            c.number += 3;
            Outcome got = run_fast(*fast, c);
            Outcome want = run_plain(*plain, c);
            expect_same(*fast, *plain, got, want, "random map seed " + std::to_string(seed));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(FastMapsTest, StartRegionIsMarkedKnownAsThePlainScan) {
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        for (const Shape& shape : shapes_for(seed)) {
            LevelPtr fast = seeded_level(seed, shape.width, shape.height);
            LevelPtr plain = seeded_level(seed, shape.width, shape.height);
            std::mt19937 gen(seed);
            int x = static_cast<int>(gen() % fast->width);
            int y = static_cast<int>(gen() % fast->height);
            fast->mark_start_region_known(x, y);
            plain_mark_start_region_known(*plain, x, y);
            ASSERT_EQ(cells_of(fast->tile_flags), cells_of(plain->tile_flags)) << where(seed, *fast);
        }
    }
}

// Lists that grow by one point, by several, shrink, branch off, and outlive a
// terrain change: farthest_from_all carries what it folded from call to call.
TEST(FastMapsTest, FarthestFromAllOverChangingListsAsThePlainScan) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        LevelPtr fast = seeded_level(seed, 30, 20);
        LevelPtr plain = seeded_level(seed, 30, 20);
        std::mt19937 gen(seed);
        PointList list;
        for (int call = 0; call < 25; ++call) {
            int change = static_cast<int>(gen() % 6);
            if (change <= 2 || list.size() == 0) {
                for (int n = change == 2 ? 3 : 1; n > 0; --n)
                    list.append(Point{static_cast<int>(gen() % 30), static_cast<int>(gen() % 20)});
            } else if (change == 3) {
                PointList shorter;
                for (int i = 0; i + 1 < list.size(); ++i) shorter.append(list.at(i));
                list = shorter;
            } else if (change == 4) {
                list.set(static_cast<int>(gen() % list.size()), Point{static_cast<int>(gen() % 30), 0});
            } else {
                int x = static_cast<int>(gen() % 30);
                int y = static_cast<int>(gen() % 20);
                fast->set_terrain(x, y, TERRAIN_WALL);
                plain->set_terrain(x, y, TERRAIN_WALL);
            }
            uint32_t draws = gen();
            rand_seed(draws);
            Point got = fast->farthest_from_all(list);
            uint32_t after_fast = rand_next();
            rand_seed(draws);
            Point want = plain_farthest_from_all(*plain, list);
            ASSERT_EQ(got.x, want.x) << "seed " << seed << " call " << call;
            ASSERT_EQ(got.y, want.y) << "seed " << seed << " call " << call;
            ASSERT_EQ(after_fast, rand_next()) << "seed " << seed << " call " << call;
        }
    }
}

namespace {

// A labelling with the same regions whose members name their roots through
// chains, as joins without compression leave them.
IntGrid chained_labels(Level& level) {
    IntGrid labels = level.safe_regions(0);
    std::vector<int32_t> last_of_root(static_cast<size_t>(level.width) * level.height, -1);
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            int32_t root = labels.get(x, y);
            if (root == -1) continue;
            int root_index = (root >> 16) * level.width + (root & 0xFFFF);
            int32_t& last = last_of_root[static_cast<size_t>(root_index)];
            if (last != -1 && root != y * 65536 + x) labels.at(x, y) = last;
            last = y * 65536 + x;
        }
    }
    return labels;
}

}  // namespace

TEST(FastMapsTest, RegionScansFollowChainsInALabellingFromElsewhere) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        LevelPtr fast = seeded_level(seed, 25, 20);
        LevelPtr plain = seeded_level(seed, 25, 20);
        IntGrid chained = chained_labels(*fast);
        fast->safe_region_cache = chained;
        plain->safe_region_cache = chained_labels(*plain);
        fast->safe_region_threshold = 0;
        plain->safe_region_threshold = 0;
        std::mt19937 gen(seed);
        int x = static_cast<int>(gen() % 25);
        int y = static_cast<int>(gen() % 20);
        rand_seed(seed);
        Point got = fast->nearest_clear_tile(x, y, 1);
        Point got_far = fast->farthest_tile(x, y);
        uint32_t after_fast = rand_next();
        rand_seed(seed);
        Point want = plain_nearest_clear_tile(*plain, x, y, 1);
        Point want_far = plain_farthest_tile(*plain, x, y);
        ASSERT_EQ(got.x, want.x) << "seed " << seed;
        ASSERT_EQ(got.y, want.y) << "seed " << seed;
        ASSERT_EQ(got_far.x, want_far.x) << "seed " << seed;
        ASSERT_EQ(got_far.y, want_far.y) << "seed " << seed;
        ASSERT_EQ(after_fast, rand_next()) << "seed " << seed;
    }
}

// The generator's spread points moved to clear tiles, against spread_points and
// nearest_clear_tile done the plain way: the same points, the same draws, and
// the same stale item hints dropped.
// One corridor winding through walls, longer than 1000 steps end to end.
LevelPtr winding_level() {
    const int w = 62;
    const int h = 43;
    LevelPtr level(new Level());
    level->resize(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            bool wall = y % 2 == 0 && x != ((y / 2) % 2 ? 1 : w - 2);
            level->set_terrain(x, y, border ? TERRAIN_ICY_MOUNTAIN : wall ? TERRAIN_WALL : TERRAIN_GRASS);
        }
    }
    return level;
}

// Grass with one wall across it and no mountain anywhere.
LevelPtr mountainless_level() {
    LevelPtr level(new Level());
    level->resize(17, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x) level->set_terrain(x, y, x == 8 && y > 0 ? TERRAIN_WALL : TERRAIN_GRASS);
    return level;
}

TEST(FastMapsTest, SpreadClearPointsChooseAndDrawAsThePlainScans) {
    std::vector<LevelPtr> fast;
    std::vector<LevelPtr> plain;
    for (int copy = 0; copy < 4; ++copy) {
        fast.push_back(winding_level());
        plain.push_back(winding_level());
    }
    for (int copy = 0; copy < 5; ++copy) {
        fast.push_back(mountainless_level());
        plain.push_back(mountainless_level());
    }
    for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
        const Shape shape = shapes_for(seed)[0];
        fast.push_back(seeded_level(seed, shape.width, shape.height));
        plain.push_back(seeded_level(seed, shape.width, shape.height));
    }
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        fast.push_back(seeded_random_map(seed, static_cast<int>(seed % 3), 2, 1));
        plain.push_back(seeded_random_map(seed, static_cast<int>(seed % 3), 2, 1));
    }
    for (size_t i = 0; i < fast.size(); ++i) {
        const int n = 1 + static_cast<int>(i % 7);
        const int min_mountain = static_cast<int>(i % 5) - 1;
        rand_seed(static_cast<uint32_t>(i) + 100);
        PointList got;
        fast[i]->spread_clear_points(got, n, min_mountain, nullptr);
        uint32_t got_next = rand_next();
        rand_seed(static_cast<uint32_t>(i) + 100);
        PointList want;
        plain_spread_points(*plain[i], want, n);
        for (int k = 0; k < want.size(); ++k)
            want.set(k, plain_nearest_clear_tile(*plain[i], want.at(k).x, want.at(k).y, min_mountain));
        uint32_t want_next = rand_next();
        const std::string at = where(static_cast<uint32_t>(i), *fast[i]) + " n " + std::to_string(n);
        ASSERT_EQ(got.size(), want.size()) << at;
        for (int k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got.at(k).x, want.at(k).x) << at << " point " << k;
            EXPECT_EQ(got.at(k).y, want.at(k).y) << at << " point " << k;
        }
        EXPECT_EQ(got_next, want_next) << at;
        EXPECT_EQ(cells_of(fast[i]->tile_flags), cells_of(plain[i]->tile_flags)) << at;
    }
}
