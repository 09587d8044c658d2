/*
 * Checks that the shared generator follows the mt19937 sequence and that the helpers built on it
 * use exactly the draws they should. Expected results come from a std::mt19937 run in step, or
 * from a plain loop that draws one word at a time before the generator is seeded again for the
 * faster call. Comparing the next raw word afterwards shows that both consumed the same number of
 * draws, since one draw too many would shift every later result. The generator's state is global,
 * so tests seed it before they draw.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Drawn before main, while the generator has never been seeded.
const uint32_t FIRST_UNSEEDED_DRAW = rand_next();

// The draw is taken in a global's initialiser because another test may have seeded the generator
// by the time this one runs.
TEST(Random, UnseededGeneratorStartsAsIfSeededWith5489) {
    EXPECT_EQ(3499211612u, FIRST_UNSEEDED_DRAW);
}

TEST(Random, Seed5489GivesTheReferenceSequence) {
    rand_seed(5489);
    const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t expected : first) EXPECT_EQ(expected, rand_next());
    // Five draws are done and this loop makes 9994 more, so the check below reads the 10000th
    // word, which the C++ standard fixes for this seed.
    for (int i = 6; i < 10000; ++i) rand_next();
    EXPECT_EQ(4123659995u, rand_next());
}

TEST(Random, MatchesTheStandardLibraryEngineForOtherSeeds) {
    const uint32_t seeds[] = {0u, 1u, 42u, 1700000000u, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        std::mt19937 reference(seed);
        rand_seed(seed);
        // 1500 draws run past the 624-word state twice, so the refills are compared as well as the
        // first block.
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(reference(), rand_next()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, RandIntTakesTheRemainderOfTheShiftedDraw) {
    const int sizes[] = {2, 3, 7, 10, 100, 1000003, 2147483647};
    std::mt19937 reference(99);
    rand_seed(99);
    for (int round = 0; round < 50; ++round) {
        for (int n : sizes) {
            // Dropping the low bit leaves at most 2147483647, and the remainder by n then fits in
            // an int. For the largest n, a shifted draw of that same value gives 0.
            int expected = static_cast<int>((reference() >> 1) % static_cast<uint32_t>(n));
            int got = rand_int(n);
            ASSERT_EQ(expected, got) << "n " << n;
            ASSERT_GE(got, 0);
            ASSERT_LT(got, n);
        }
    }
}

TEST(Random, RandIntBelowTwoReturnsZeroWithoutDrawing) {
    rand_seed(5489);
    EXPECT_EQ(0, rand_int(1));
    EXPECT_EQ(0, rand_int(0));
    EXPECT_EQ(0, rand_int(-3));
    // This is still the first word for the seed, so the three calls above took no draw.
    EXPECT_EQ(3499211612u, rand_next());
}

TEST(Random, RandPercent) {
    // Unlike rand_int below two, a chance outside 1 to 99 still takes its draw. The remainder runs
    // from 0 to 99, so -5 is never met and 150 is always met.
    const int chances[] = {-5, 0, 1, 37, 50, 99, 100, 150};
    std::mt19937 reference(7);
    rand_seed(7);
    for (int round = 0; round < 40; ++round) {
        for (int p : chances) {
            bool expected = static_cast<int>((reference() >> 1) % 100u) < p;
            bool got = rand_percent(p);
            ASSERT_EQ(expected, got) << "p " << p;
            if (p <= 0) {
                ASSERT_FALSE(got);
            }
            if (p >= 100) {
                ASSERT_TRUE(got);
            }
        }
    }
}

TEST(Random, RandPickDrawsOnlyForTwoOrMoreEntries) {
    // A null entry ends each list, so this one has nothing to pick and the last one has three
    // choices.
    const char* const empty[] = {nullptr};
    const char* const one[] = {"Tag!", nullptr};
    const char* const three[] = {"a", "b", "c", nullptr};

    rand_seed(5489);
    EXPECT_EQ(nullptr, rand_pick(empty));
    EXPECT_STREQ("Tag!", rand_pick(one));
    EXPECT_EQ(3499211612u, rand_next());

    std::mt19937 reference(11);
    rand_seed(11);
    for (int round = 0; round < 30; ++round) ASSERT_EQ(three[(reference() >> 1) % 3u], rand_pick(three));
}

TEST(Random, RandUnitUses53BitsOfTwoDraws) {
    std::mt19937 reference(2024);
    rand_seed(2024);
    for (int round = 0; round < 200; ++round) {
        uint32_t a = reference();
        uint32_t b = reference();
        // The order of the draws matters: the first word gives the upper 27 bits and the second
        // the lower 26. The largest result is (2^53 - 1) / 2^53, still below 1, and no step
        // rounds, so exact equality can be asked for.
        double expected = ((a >> 5) * 67108864.0 + (b >> 6)) / 9007199254740992.0;
        double got = rand_unit();
        ASSERT_EQ(expected, got);
        ASSERT_GE(got, 0.0);
        ASSERT_LT(got, 1.0);
    }
}

}  // namespace

namespace {

// The reservoir's pick and its draws against the loop it stands for, for runs
// that start anywhere in the generator's block and cross one or more twists.
void expect_reservoir_keeps_the_loops_pick() {
    // 2497 candidates from a fresh block draw as many words as the kept blocks
    // hold, 2498 one more.
    const int counts[] = {0, 1, 2, 3, 7, 8, 9, 16, 17, 100, 623, 624, 625, 1249, 2497, 2498, 3000};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (int n : counts) {
            // The skips start the run at the head of a block, one word in, near the middle and
            // close to its end: after 622 draws only two of the 624 words are left.
            for (int skip : {0, 1, 300, 622}) {
                rand_seed(seed);
                for (int i = 0; i < skip; ++i) rand_next();
                // Candidate k - 1 replaces the kept one with a chance of 1 in k, which gives all n
                // an equal chance in the end. The first is taken without a draw, so n candidates
                // cost n - 1 words. With none, the result stays -1.
                int want = -1;
                for (int k = 1; k <= n; ++k)
                    if (rand_int(k) == 0) want = k - 1;
                uint32_t after = rand_next();
                rand_seed(seed);
                for (int i = 0; i < skip; ++i) rand_next();
                ASSERT_EQ(want, rand_reservoir(n)) << "seed " << seed << " n " << n << " skip " << skip;
                ASSERT_EQ(after, rand_next()) << "seed " << seed << " n " << n << " skip " << skip;
            }
        }
    }
}

}  // namespace

TEST(Random, ReservoirKeepsWhatTheDrawByDrawLoopKeeps) {
    expect_reservoir_keeps_the_loops_pick();
}

TEST(Random, OneInNIsRandIntOfNBeingZeroWithTheSameDraw) {
    // For -2, 0 and 1 rand_int returns zero without drawing, so rand_one_in has to be true there
    // and leave the sequence alone.
    for (int n : {-2, 0, 1, 2, 3, 64, 65, 4095, 4096, 4097, 100000}) {
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            rand_seed(seed);
            bool want = rand_int(n) == 0;
            uint32_t after = rand_next();
            rand_seed(seed);
            ASSERT_EQ(want, rand_one_in(n)) << "n " << n << " seed " << seed;
            ASSERT_EQ(after, rand_next()) << "n " << n << " seed " << seed;
        }
    }
}

namespace {

// Runs of one-in draws that start at any count, as a tie-breaking scan makes
// them, against one rand_one_in per candidate; and discarding as drawing.
void expect_last_one_in_and_discard_draw_one_by_one() {
    // Starts begin at 2 because a one-in-one chance takes no draw, and the discard check below
    // relies on one draw per candidate. Starting at 4090 with 8 candidates reaches 4097, so a
    // single run crosses 4096.
    const int firsts[] = {2, 3, 7, 100, 4090, 4096, 4097, 9000};
    const int counts[] = {0, 1, 5, 8, 9, 33, 623, 625, 1300};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        for (int first : firsts) {
            for (int count : counts) {
                for (int skip : {0, 5, 620}) {
                    rand_seed(seed);
                    for (int i = 0; i < skip; ++i) rand_next();
                    // A later hit overwrites an earlier one. The result counts from 0 within the
                    // run, not from first, and is -1 if nothing hits.
                    int want = -1;
                    for (int j = 0; j < count; ++j)
                        if (rand_one_in(first + j)) want = j;
                    uint32_t after = rand_next();
                    rand_seed(seed);
                    for (int i = 0; i < skip; ++i) rand_next();
                    ASSERT_EQ(want, rand_last_one_in(first, count)) << first << " " << count << " " << skip;
                    ASSERT_EQ(after, rand_next()) << first << " " << count << " " << skip;
                    rand_seed(seed);
                    for (int i = 0; i < skip; ++i) rand_next();
                    // Skipping count words must land where count separate chances did.
                    rand_discard(count);
                    ASSERT_EQ(after, rand_next()) << count << " " << skip;
                }
            }
        }
    }
}

// The wider searches stood down, as on a processor without them.
struct NarrowSearch {
    explicit NarrowSearch(int words) { rand_detail::limit_draw_search(words); }
    // Goes back to 16, not to the limit in force before, so an inner guard would end an outer
    // one's limit early.
    ~NarrowSearch() { rand_detail::limit_draw_search(16); }
};

}  // namespace

TEST(Random, LastOneInAndDiscardMatchDrawingOneByOne) {
    expect_last_one_in_and_discard_draw_one_by_one();
}

// Where the processor has AVX-512 or AVX2 the sixteen- or eight-word search
// serves the runs above; the narrower searches must keep the same picks with
// the same draws there too.
TEST(Random, FourWordSearchKeepsWhatTheLoopsKeep) {
    // A failed ASSERT inside a helper ends only that helper, so the next one still runs, and the
    // guard restores the limit when the test returns.
    NarrowSearch narrow(4);
    expect_reservoir_keeps_the_loops_pick();
    expect_last_one_in_and_discard_draw_one_by_one();
}

TEST(Random, EightWordSearchKeepsWhatTheLoopsKeep) {
    NarrowSearch narrow(8);
    expect_reservoir_keeps_the_loops_pick();
    expect_last_one_in_and_discard_draw_one_by_one();
}
