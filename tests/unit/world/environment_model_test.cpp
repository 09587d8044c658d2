// The environment update against a plain, tile-by-tile model of the same rules
// written with nothing but the level's public queries, on many seeded random maps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "environment_fixture.h"

namespace {

const int EIGHT[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
const int FOUR[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

bool model_open(Level& level, int x, int y) {
    if (!level.in_bounds(x, y)) return false;
    int t = level.terrain_at(x, y);
    return (t == TERRAIN_WATER || terrain_def(t).floods_into != 0) && level.item_at(x, y) == nullptr;
}

// Flood fill from every item-free water tile over item-free water and mud.
std::vector<int> model_body(Level& level) {
    int w = level.width;
    std::vector<int> body(static_cast<size_t>(w * level.height), 0);
    std::vector<int> queue;
    auto member = [&](int x, int y) {
        return model_open(level, x, y) && terrain_def(level.terrain_at(x, y)).wet_spread > 0;
    };
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < w; ++x)
            if (level.terrain_at(x, y) == TERRAIN_WATER && member(x, y)) {
                body[x + y * w] = 1;
                queue.push_back(x + y * w);
            }
    for (size_t i = 0; i < queue.size(); ++i) {
        int x = queue[i] % w;
        int y = queue[i] / w;
        for (const auto& d : FOUR) {
            int nx = x + d[0];
            int ny = y + d[1];
            if (member(nx, ny) && !body[nx + ny * w]) {
                body[nx + ny * w] = 1;
                queue.push_back(nx + ny * w);
            }
        }
    }
    return body;
}

void model_add(Level& level, int x, int y, int amount) {
    int m = level.moisture.get(x, y) + amount;
    level.moisture.at(x, y) = m > 1000 ? 1000 : (m < -1000 ? -1000 : m);
}

bool model_update(Level& level) {
    int w = level.width;
    int h = level.height;
    IntGrid before(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) before.at(x, y) = level.moisture.get(x, y);
    std::vector<int> body = model_body(level);
    bool changed = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TerrainDef& def = terrain_def(level.terrain_at(x, y));
            if (def.wet_spread > 0 && !body[x + y * w]) continue;
            if (def.self_moisture != 0) model_add(level, x, y, def.self_moisture);
            if (def.wet_spread == 0) continue;
            for (const auto& d : EIGHT) {
                if (!model_open(level, x + d[0], y + d[1])) continue;
                if (d[0] && d[1] && !model_open(level, x + d[0], y) && !model_open(level, x, y + d[1])) continue;
                model_add(level, x + d[0], y + d[1], def.wet_spread);
            }
        }
    }
    for (Item* item = level.items; item;) {
        Item* next = item->next;
        bool washed = level.terrain_at(item->x, item->y) == TERRAIN_WATER;
        bool water_beside = false;
        bool land_beside = false;
        for (const auto& d : FOUR) {
            int nx = item->x + d[0];
            int ny = item->y + d[1];
            if (level.terrain_at(nx, ny) == TERRAIN_WATER)
                water_beside = true;
            else if (model_open(level, nx, ny))
                land_beside = true;
        }
        if (washed || (water_beside && !land_beside)) {
            level.remove_item(item);
            item_destroy_single(item);
            changed = true;
        }
        item = next;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TerrainDef& def = terrain_def(level.terrain_at(x, y));
            if (def.floods_into && level.moisture.get(x, y) > def.flood_limit) {
                level.moisture.at(x, y) = 0;
                level.set_terrain(x, y, def.floods_into);
                changed = true;
            }
            if (def.burns_into && level.moisture.get(x, y) < def.ignite_limit) {
                level.moisture.at(x, y) = 0;
                level.set_terrain(x, y, def.burns_into);
                changed = true;
            }
        }
    }
    if (changed) return false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TerrainDef& def = terrain_def(level.terrain_at(x, y));
            if ((def.floods_into || def.burns_into) && level.moisture.get(x, y) != before.get(x, y)) return false;
        }
    }
    return true;
}

std::vector<std::string> random_rows(std::mt19937& gen, int w, int h) {
    // Weighted towards water, mud and land so that floods, fires and rocks meet.
    static const char SYMBOLS[] = "~~~,,,....\"ff&F#^=_pxrrRbs";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(SYMBOLS)) - 2);
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) row += SYMBOLS[pick(gen)];
        rows.push_back(row);
    }
    return rows;
}

std::string item_positions(const Level& level) {
    std::string text;
    for (const Item* item = level.items; item; item = item->next)
        text += std::to_string(item->x) + "," + std::to_string(item->y) + " ";
    return text;
}

// One forced update of the level and of its model: the settling, the terrain,
// the moisture and the items must agree after it.
void update_both_and_compare(Level& level, Level& model) {
    const int w = level.width;
    const int h = level.height;
    bool settled = level.update_environment(true);
    bool model_settled = model_update(model);
    ASSERT_EQ(model_settled, settled);
    ASSERT_EQ(terrain_picture(model), terrain_picture(level));
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(model.moisture.get(i % w, i / w), level.moisture.get(i % w, i / w)) << "moisture at " << i;
    ASSERT_EQ(item_positions(model), item_positions(level));
}

void compare_water_bodies(Level& level, Level& model) {
    const int w = level.width;
    IntGrid mask = level.water_body_mask();
    std::vector<int> body = model_body(model);
    for (int i = 0; i < w * level.height; ++i) ASSERT_EQ(body[i], mask.get(i % w, i / w)) << "mask at " << i;
}

TEST_F(EnvironmentTest, UpdateMatchesTheTileByTileModelOnRandomMaps) {
    for (unsigned seed = 1; seed <= 70; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        // Mostly small maps, and some wide ones for long runs of water along the rows
        // and rows that span several blocks of sixteen tiles and words of 64.
        bool wide = seed > 55;
        int w = wide ? 30 + static_cast<int>(gen() % 130) : 3 + static_cast<int>(gen() % 8);
        int h = wide ? 10 + static_cast<int>(gen() % 20) : 3 + static_cast<int>(gen() % 6);
        std::vector<std::string> rows = random_rows(gen, w, h);
        build(rows);
        Level* model = make_level(rows, env_legend());
        // Start tiles near their limits so that they turn within the run; on every
        // third map near the ends of the scale too, and a little beyond them.
        bool extremes = seed % 3 == 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int m = static_cast<int>(gen() % 81) - 40;
                if (extremes && gen() % 2 == 0) m = (gen() % 2 ? 1 : -1) * (995 + static_cast<int>(gen() % 11));
                level->moisture.at(x, y) = m;
                model->moisture.at(x, y) = m;
            }
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("update " + std::to_string(step));
            ASSERT_NO_FATAL_FAILURE(compare_water_bodies(*level, *model));
            ASSERT_NO_FATAL_FAILURE(update_both_and_compare(*level, *model));
        }
        delete model;
        clear_messages();
    }
}

Item* nth_item(Level& level, int n) {
    Item* item = level.items;
    while (item && n-- > 0) item = item->next;
    return item;
}

// What the update keeps between calls (the body of water, the open tiles, each
// tile's items) follows rocks put down, taken away and pushed between updates,
// and terrain written from outside, the same on the level and on the model.
TEST_F(EnvironmentTest, KeptTilesFollowItemsAndTerrainChangedBetweenUpdates) {
    static const int TERRAINS[] = {TERRAIN_WATER, TERRAIN_MUD, TERRAIN_GRASS, TERRAIN_BRUSH_FIRE, TERRAIN_WALL};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed + 1000);
        bool wide = seed > 30;
        int w = wide ? 30 + static_cast<int>(gen() % 60) : 3 + static_cast<int>(gen() % 8);
        int h = wide ? 10 + static_cast<int>(gen() % 10) : 3 + static_cast<int>(gen() % 6);
        std::vector<std::string> rows = random_rows(gen, w, h);
        build(rows);
        Level* model = make_level(rows, env_legend());
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("update " + std::to_string(step));
            int x = static_cast<int>(gen() % w);
            int y = static_cast<int>(gen() % h);
            int count = item_count(*level);
            int nth = count > 0 ? static_cast<int>(gen() % count) : 0;
            switch (gen() % 5) {
                case 0:
                    for (Level* l : {level, model}) {
                        Item* rock = item_new(ITEM_LARGE_ROCK);
                        item_set_position(rock, l, x, y);
                        l->add_item(rock);
                    }
                    break;
                case 1:
                    for (Level* l : {level, model}) {
                        Item* item = nth_item(*l, nth);
                        if (!item) continue;
                        l->remove_item(item);
                        item_destroy_single(item);
                    }
                    break;
                case 2:
                    for (Level* l : {level, model})
                        if (Item* item = nth_item(*l, nth)) l->move_item(item, x, y);
                    break;
                case 3: {
                    int t = TERRAINS[gen() % (sizeof TERRAINS / sizeof TERRAINS[0])];
                    level->set_terrain(x, y, t);
                    model->set_terrain(x, y, t);
                    break;
                }
                default:
                    break;
            }
            ASSERT_NO_FATAL_FAILURE(update_both_and_compare(*level, *model));
            ASSERT_NO_FATAL_FAILURE(compare_water_bodies(*level, *model));
        }
        delete model;
        clear_messages();
    }
}

// A block of sixteen tiles that nothing changed for many updates takes gifts
// again when a tile beside it, in the next block and the next row, starts to
// give: the rock at x = 16 keeps the water from the grass until it is taken.
TEST_F(EnvironmentTest, QuietTilesTakeGiftsAgainFromANeighbourInTheNextBlock) {
    const std::vector<std::string> rows = {
        "....................",
        "................r~~~",
        "####################",
    };
    build(rows);
    Level* model = make_level(rows, env_legend());
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE("update " + std::to_string(step));
        if (step == 10) {
            for (Level* l : {level, model}) {
                Item* rock = l->item_at(16, 1);
                ASSERT_NE(nullptr, rock);
                l->remove_item(rock);
                item_destroy_single(rock);
            }
        }
        ASSERT_EQ(model_update(*model), level->update_environment(true));
        ASSERT_EQ(terrain_picture(*model), terrain_picture(*level));
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(model->moisture.get(i % 20, i / 20), level->moisture.get(i % 20, i / 20)) << "moisture at " << i;
    }
    // The flood crossed into the first block.
    EXPECT_NE(TERRAIN_GRASS, level->terrain_at(15, 1));
    delete model;
    clear_messages();
}

// A forest soaked to the top of the scale beside a lone water tile: its
// moisture stops moving, yet it turns into grass at the first update, and the
// grass, with the same gifts, takes water again from 0.
TEST_F(EnvironmentTest, ATileThatTurnsWithItsGiftsUnchangedIsSoakedAgain) {
    const std::vector<std::string> rows = {"~f"};
    build(rows);
    Level* model = make_level(rows, env_legend());
    for (Level* l : {level, model}) l->moisture.at(1, 0) = 1000;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE("update " + std::to_string(step));
        ASSERT_NO_FATAL_FAILURE(update_both_and_compare(*level, *model));
    }
    EXPECT_EQ(TERRAIN_GRASS, level->terrain_at(1, 0));
    EXPECT_EQ(2, level->moisture_at(1, 0));
    delete model;
    clear_messages();
}

}  // namespace
