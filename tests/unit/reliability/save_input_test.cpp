// Damaged and hostile saved games: every one is refused as damaged, or loads
// whole, without reading past the file or allocating what it claims.
#include <gtest/gtest.h>
#include <pthread.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/random.h"
#include "creature/child_mind.h"
#include "creature/creature.h"
#include "persist/save_game.h"
#include "test_support.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// A saved game written field by field in the file's own layout.
struct SaveBytes {
    std::string bytes;

    // Writes the low 32 bits, least significant byte first: 35 becomes 23 00 00 00 in hex and -1
    // becomes ff ff ff ff. The 64-bit parameter takes signed and unsigned values alike.
    SaveBytes& i32(int64_t value) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
    SaveBytes& byte(int value) {
        bytes.push_back(static_cast<char>(value));
        return *this;
    }
    // n must not be negative, since the cast would turn it into an enormous size.
    SaveBytes& zeros(int64_t n) {
        bytes.append(static_cast<size_t>(n), '\0');
        return *this;
    }
    // The reserved words and the first level's flag.
    SaveBytes& header() { return i32(0).i32(35).byte(1); }
    // Everything of a level record after its grids when it holds nothing.
    SaveBytes& empty_tail() { return i32(0).i32(0).i32(0).zeros(5).byte(0).byte(0); }
    // Writes 23 words, the type first and zeros after it. The list of carried items has to follow,
    // so the caller must write at least the zero byte that ends it.
    SaveBytes& creature(int type) {
        i32(type).i32(0).i32(0);
        for (int i = 3; i < 22; ++i) i32(0);
        return i32(0);
    }
    // Five words and a byte, 21 bytes in all. The caller puts a byte of 1 before each item and a 0
    // after the last one.
    SaveBytes& item(int type, int32_t count, int32_t timer) {
        return i32(type).i32(0).i32(0).i32(count).i32(timer).byte(0);
    }
};

std::string save_path() {
    return temp_path("reliability_test.sav");
}

struct Loaded {
    std::unique_ptr<Level> level;
    // Starts as true, so a load that never reports back cannot pass as a good one.
    bool damaged = true;
};

Loaded load_bytes(const std::string& bytes) {
    write_file(save_path(), bytes);
    Loaded out;
    out.level.reset(load_game_from(save_path().c_str(), &out.damaged));
    // Removed after each load, so no test finds the bytes of an earlier one.
    std::remove(save_path().c_str());
    return out;
}

// A complete save of one empty level, whose grids take 12 bytes per cell. For 1 by 1 that is 9
// bytes of header, 8 of size, 12 of grids, 19 of tail and the final 0 that says no level follows:
// 49 bytes.
SaveBytes level_of(int64_t width, int64_t height) {
    SaveBytes s;
    s.header().i32(width).i32(height).zeros(width * height * 12).empty_tail().byte(0);
    return s;
}

class SaveInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        reset_messages();
    }
};

TEST_F(SaveInputTest, EveryCutOfARealSaveIsRefusedAsDamaged) {
    const std::string whole = read_file(fixture_path("reliability/save/family.sav"));
    // Guards the loop below, which would prove little on an empty or very short fixture.
    ASSERT_GT(whole.size(), 600u);
    Loaded full = load_bytes(whole);
    ASSERT_NE(full.level, nullptr);
    EXPECT_FALSE(full.damaged);
    EXPECT_EQ(full.level->count_creatures(), 4);
    // Covers every proper prefix, from the empty file to the one that lacks only its last byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Loaded part = load_bytes(whole.substr(0, cut));
        EXPECT_EQ(part.level, nullptr) << "cut at " << cut;
        EXPECT_TRUE(part.damaged) << "cut at " << cut;
    }
}

struct ClaimCase {
    const char* name;
    std::string bytes;
    bool loads;
};

TEST_F(SaveInputTest, ClaimedSizesAreCheckedBeforeAnythingIsAllocated) {
    // A 1 by 1 level that stops where the length of its first text block is due, so each case can
    // append a length of its own.
    const std::string text_start = SaveBytes().header().i32(1).i32(1).zeros(12).bytes;
    // The cases marked "all there" carry all their grid bytes, so only the size limits can refuse
    // them, not a file that runs out: 1025 by 1024 is 1,049,600 cells, over the 1,048,576 that
    // 1024 by 1024 just reaches. 2^30 by 2^30 is 2^60 cells, a product that comes out as 0 when
    // cut to 32 bits.
    const ClaimCase cases[] = {
        {"a level of 2^30 by 2^30", SaveBytes().header().i32(1 << 30).i32(1 << 30).bytes, false},
        {"a level of 2^31 - 1 by 2", SaveBytes().header().i32(INT32_MAX).i32(2).bytes, false},
        {"a level of negative width", SaveBytes().header().i32(-4).i32(4).zeros(200).bytes, false},
        {"a level of 32,767 rows", level_of(1, LEVEL_SIDE_MAX).bytes, true},
        {"a level of 32,768 rows, all there", level_of(1, LEVEL_SIDE_MAX + 1).bytes, false},
        {"a level of 32,768 columns, all there", level_of(LEVEL_SIDE_MAX + 1, 1).bytes, false},
        {"a level of 1024 by 1024", level_of(1024, 1024).bytes, true},
        {"a level of 1025 by 1024, all there", level_of(1025, 1024).bytes, false},
        {"a text block claiming 2 GB", text_start + SaveBytes().i32(INT32_MAX).zeros(64).bytes, false},
        {"a text block of negative length", text_start + SaveBytes().i32(-1).zeros(64).bytes, false},
        {"a text block longer than its text",
         text_start + SaveBytes().i32(6).bytes + std::string("hi\0\0\0\0", 6) +
             SaveBytes().i32(0).i32(0).zeros(5).byte(0).byte(0).byte(0).bytes,
         true},
        {"a file that goes on after its last level", level_of(2, 2).bytes + "x", false},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded out = load_bytes(c.bytes);
        EXPECT_EQ(out.level != nullptr, c.loads);
        EXPECT_EQ(out.damaged, !c.loads);
    }
    // Picks the case of the long text block by its position, so a case added before it shifts this
    // index. The block claims 6 bytes, and the text must end at the first NUL among them.
    Loaded hi = load_bytes(cases[10].bytes);
    ASSERT_NE(hi.level, nullptr);
    EXPECT_STREQ(hi.level->intro_text.text(), "hi");
}

TEST_F(SaveInputTest, HugeCarriedStacksMergeWithoutWrapping) {
    SaveBytes s;
    s.header().i32(1).i32(1).zeros(12).empty_tail();
    s.bytes.resize(s.bytes.size() - 2);  // reopen the creature list
    s.byte(1).creature(CREATURE_PRIMUS);
    // Each type is written as two stacks that must merge on loading, so six records end up as
    // three items.
    s.byte(1).item(ITEM_SMALL_ROCK, 2000000000, -1).byte(1).item(ITEM_SMALL_ROCK, 2000000000, -1);
    s.byte(1).item(ITEM_LARGE_ROCK, INT32_MIN, -1).byte(1).item(ITEM_LARGE_ROCK, -5, -1);
    s.byte(1).item(ITEM_BOULDER, 1, 2000000000).byte(1).item(ITEM_BOULDER, 1, 2000000000);
    // The first 0 ends the carried items. The other three are the two tail bytes cut off above and
    // the flag that no level follows.
    s.byte(0).byte(0).byte(0).byte(0);
    Loaded out = load_bytes(s.bytes);
    ASSERT_NE(out.level, nullptr);
    EXPECT_FALSE(out.damaged);
    Creature* child = out.level->find_creature(CREATURE_PRIMUS);
    ASSERT_NE(child, nullptr);
    int seen = 0;
    for (const Item* i = child->items; i; i = i->next, ++seen) {
        // Two stacks of 2,000,000,000 small rocks would make 4,000,000,000, so the count stops at
        // INT32_MAX, 2,147,483,647. Negative large rock counts end at 0. Boulders have a running
        // timer, so the timers add up and stop at INT32_MAX while the count stays 1.
        const int32_t wanted = i->type == ITEM_SMALL_ROCK ? INT32_MAX : i->type == ITEM_LARGE_ROCK ? 0 : 1;
        EXPECT_EQ(i->count, wanted) << "type " << i->type;
        EXPECT_EQ(i->timer, i->type == ITEM_BOULDER ? INT32_MAX : -1) << "type " << i->type;
    }
    EXPECT_EQ(seen, 3);

    // The damaged save that first showed the overflow is still refused.
    Loaded found = load_bytes(read_file(fixture_path("reliability/save/huge_stacks.sav")));
    EXPECT_EQ(found.level, nullptr);
    EXPECT_TRUE(found.damaged);
}

// A creature word of a hostile save, as a pointer into the record, with the value
// no game writes and what it must load as.
struct HostileWord {
    const char* name;
    // One of the three selectors is in use per entry: the unused pointers are null, and tally is
    // -1 whenever a pointer is set.
    int32_t Creature::*field;
    int32_t MoodTally::*mood_field;
    int tally;  // index into the state tally, or -1
    int32_t hostile;
    int32_t loaded;
};

// Returns a reference, so the same entry sets the word before saving and reads it back after
// loading. The pointers are tried first; with both null, tally must be a valid index into
// state_tally.
int32_t& word_of(Creature* c, const HostileWord& w) {
    if (w.field) return c->*w.field;
    if (w.mood_field) return c->mood.*w.mood_field;
    return c->mood.state_tally[w.tally];
}

const int32_t MOST = CREATURE_COUNTER_MAX;
// The expected values show the ranges: positions lie in -1 to LEVEL_SIDE_MAX, so -7 becomes -1;
// turn counts lie in 0 to MOST, so -5 becomes 0; times addressed and the state tallies may go down
// to -MOST; tag_shun must be a creature type, so 99 becomes CREATURE_COUNT - 1.
const HostileWord HOSTILE_WORDS[] = {
    {"x", &Creature::x, nullptr, -1, INT32_MAX, LEVEL_SIDE_MAX},
    {"y", &Creature::y, nullptr, -1, INT32_MIN, -1},
    {"goal x", &Creature::goal_x, nullptr, -1, INT32_MIN, -1},
    {"goal y", &Creature::goal_y, nullptr, -1, INT32_MAX, LEVEL_SIDE_MAX},
    {"home x", &Creature::home_x, nullptr, -1, -7, -1},
    {"hit points", &Creature::hp, nullptr, -1, INT32_MAX, MOST},
    {"flee turns", &Creature::flee_turns, nullptr, -1, INT32_MAX, MOST},
    {"negative flee turns", &Creature::flee_turns, nullptr, -1, -5, 0},
    {"activity turns", &Creature::activity_turns, nullptr, -1, INT32_MIN, 0},
    {"idle turns", &Creature::idle_turns, nullptr, -1, INT32_MAX, MOST},
    {"times addressed", nullptr, &MoodTally::times_addressed, -1, INT32_MAX, MOST},
    {"times addressed, negative", nullptr, &MoodTally::times_addressed, -1, INT32_MIN, -MOST},
    {"times rebuked", nullptr, &MoodTally::times_rebuked, -1, INT32_MAX, MOST},
    {"danger margin", nullptr, &MoodTally::danger_margin, -1, INT32_MIN, 0},
    {"tag shun", nullptr, &MoodTally::tag_shun, -1, 99, CREATURE_COUNT - 1},
    {"negative tag shun", nullptr, &MoodTally::tag_shun, -1, -3, 0},
    {"idle tally", nullptr, nullptr, STATE_IDLE, INT32_MAX, MOST},
    {"sulking tally", nullptr, nullptr, STATE_SULKING, INT32_MIN, -MOST},
    // The largest values play can reach come back as they were.
    {"times addressed at the bound", nullptr, &MoodTally::times_addressed, -1, MOST, MOST},
    {"position at the edge", &Creature::x, nullptr, -1, LEVEL_SIDE_MAX, LEVEL_SIDE_MAX},
    {"no goal", &Creature::goal_x, nullptr, -1, -1, -1},
};

// The family on grass, Primus and Deuce given the same hostile word.
std::unique_ptr<Level> family_with(const HostileWord& w, int32_t primus_value, int32_t deuce_value) {
    std::unique_ptr<Level> level(
        make_level({"     ", " @12 ", "  3  ", "     "},
                   {" : grass", "@: ( ), You", "1: ( ), Primus", "2: ( ), Deuce", "3: ( ), Treo"}));
    word_of(level->find_creature(CREATURE_PRIMUS), w) = primus_value;
    word_of(level->find_creature(CREATURE_DEUCE), w) = deuce_value;
    return level;
}

TEST_F(SaveInputTest, CreatureWordsNoGameWritesAreBroughtIntoRange) {
    for (const HostileWord& w : HOSTILE_WORDS) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<Level> level = family_with(w, w.hostile, w.hostile);
        ASSERT_TRUE(save_game_to(level.get(), save_path().c_str()));
        // g_father is global and outlives both levels. Clearing it before the load and again after
        // the checks keeps it from pointing into a level destroyed at the end of the pass.
        g_father = nullptr;
        Loaded out = load_bytes(read_file(save_path()));
        ASSERT_NE(out.level, nullptr);
        EXPECT_FALSE(out.damaged);
        EXPECT_EQ(word_of(out.level->find_creature(CREATURE_PRIMUS), w), w.loaded);
        EXPECT_EQ(word_of(out.level->find_creature(CREATURE_DEUCE), w), w.loaded);
        g_father = nullptr;
    }
}

// The children's choices subtract one child's counters from another's: the most
// and the least a save can hold, in both children, must not overflow (the
// sanitizer build stops at the first signed overflow).
TEST_F(SaveInputTest, ChildrenLoadedFromTheExtremesPlayOnWithoutOverflow) {
    rand_seed(7);
    for (const HostileWord& w : HOSTILE_WORDS) {
        // A difference can overflow in either direction, so each child takes the high side once.
        // The raw extremes lie 2^32 - 1 apart, more than an int32_t holds, so play depends on the
        // load having narrowed them.
        for (bool primus_high : {true, false}) {
            SCOPED_TRACE(w.name);
            std::unique_ptr<Level> level =
                family_with(w, primus_high ? INT32_MAX : INT32_MIN, primus_high ? INT32_MIN : INT32_MAX);
            ASSERT_TRUE(save_game_to(level.get(), save_path().c_str()));
            g_father = nullptr;
            Loaded out = load_bytes(read_file(save_path()));
            ASSERT_NE(out.level, nullptr);
            for (int turn = 0; turn < 20; ++turn) {
                // c->next is read after the creature's turn, so the loop relies on a creature not
                // being freed during its own turn.
                for (Creature* c = out.level->creatures; c; c = c->next) {
                    if (c == g_father) continue;
                    child_choose_activity(c);
                    creature_upkeep(c);
                    child_turn(c);
                }
            }
            g_father = nullptr;
        }
    }
}

// Destroys the level on a thread with a small stack, where destroying the chain
// by recursion would overflow it.
void destroy_on_small_stack(Level* level) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 262,144 bytes for 20,000 levels leaves about 13 bytes per level, too little for one nested
    // call each.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        delete static_cast<Level*>(arg);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, level), 0);
    // Waits until the delete is done, so the test cannot end while the chain is still being taken
    // apart.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(SaveInputTest, ASaveOfTwentyThousandLevelsLoadsAndIsDestroyed) {
    const int levels = 20000;
    SaveBytes s;
    // header() is not used here because it already writes a level flag, and the loop writes one
    // before every level.
    s.i32(0).i32(35);
    for (int i = 0; i < levels; ++i) s.byte(1).i32(1).i32(1).zeros(12).empty_tail();
    s.byte(0);
    Loaded out = load_bytes(s.bytes);
    ASSERT_NE(out.level, nullptr);
    int count = 0;
    for (Level* l = out.level.get(); l; l = l->next_level) ++count;
    EXPECT_EQ(count, levels);
    // From the middle of the chain, both ways.
    Level* middle = out.level.get();
    for (int i = 0; i < levels / 2; ++i) middle = middle->next_level;
    // Deleting the middle level takes the whole chain, the head included, so out.level has to give
    // up the head first or it would be deleted twice.
    out.level.release();
    destroy_on_small_stack(middle);
}

TEST(ItemMergeTest, SumsSaturateAtTheEndsOfTheRange) {
    // With both timers at -1 the counts add up and are kept within 0 to INT32_MAX, so INT32_MAX -
    // 1 plus 5 gives INT32_MAX. Otherwise the timers add up, 5 and 7 giving 12, and the count
    // stays 1; timers may use the full range down to INT32_MIN.
    struct Case {
        int32_t count;
        int32_t timer;
        int32_t other_count;
        int32_t other_timer;
        int32_t count_after;
        int32_t timer_after;
    } const cases[] = {
        {3, -1, 4, -1, 7, -1}, {INT32_MAX - 1, -1, 5, -1, INT32_MAX, -1},  {INT32_MIN, -1, -1, -1, 0, -1},
        {1, 5, 1, 7, 1, 12},   {1, INT32_MAX, 1, INT32_MAX, 1, INT32_MAX}, {1, 0, 1, INT32_MIN, 1, INT32_MIN},
    };
    for (const Case& c : cases) {
        Item item;
        item.count = c.count;
        item.timer = c.timer;
        Item other;
        other.count = c.other_count;
        other.timer = c.other_timer;
        item_merge(&item, &other);
        EXPECT_EQ(item.count, c.count_after) << c.count << " + " << c.other_count;
        EXPECT_EQ(item.timer, c.timer_after) << c.timer << " + " << c.other_timer;
    }
}

}  // namespace
