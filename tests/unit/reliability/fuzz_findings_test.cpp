// Inputs that the fuzz targets found to crash, hang or misbehave, kept as fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "creature/creature.h"
#include "test_support.h"
#include "world/item.h"
#include "world/level.h"

namespace {

std::unique_ptr<Level> read_fixture(const std::string& name) {
    std::unique_ptr<Level> level(new Level());
    std::FILE* stream = std::fopen(fixture_path("reliability/" + name).c_str(), "r");
    if (!stream) return nullptr;
    testing::internal::CaptureStderr();
    bool loaded = level->read_map_stream(stream);
    testing::internal::GetCapturedStderr();
    std::fclose(stream);
    return loaded ? std::move(level) : nullptr;
}

int count_items(const Level& level) {
    int n = 0;
    for (const Item* i = level.items; i; i = i->next) ++n;
    return n;
}

// Keeps the first item of every tile and drops the rest.
void keep_one_item_per_tile(Level& level) {
    std::set<std::pair<int, int>> seen;
    Item** link = &level.items;
    while (*link) {
        Item* item = *link;
        if (seen.insert({item->x, item->y}).second) {
            link = &item->next;
            continue;
        }
        *link = item->next;
        item_destroy_single(item);
    }
}

// A map whose legend piles thousands of items on its tiles: the score searched the
// whole item list once per item. (It made 25,000 when reference cycles were
// followed 16 deep; a cycle now ends at the symbol met again.)
TEST(FuzzFindingsTest, ScoreOfAMapUnderManyItemsCountsEachTileOnce) {
    std::unique_ptr<Level> level = read_fixture("map/many_items.map");
    ASSERT_NE(level, nullptr);
    ASSERT_GT(count_items(*level), 3000);
    std::unique_ptr<Level> thinned = read_fixture("map/many_items.map");
    keep_one_item_per_tile(*thinned);
    ASSERT_LT(count_items(*thinned), count_items(*level));
    EXPECT_EQ(level->score(), thinned->score());
}

}  // namespace
