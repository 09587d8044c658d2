/*
 * Checks integer probability distributions: their ranges, weights, mixing, adding and sampling.
 * Tests build a distribution and compare lo, hi and probability with values worked out by hand,
 * while total confirms that the weights still sum to one. The sampling tests seed the generator
 * that sample draws from, and one follows it with a standard engine on the same seed.
 */
#include "base/distribution.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "base/random.h"

namespace {

double total(const Distribution& d) {
    double sum = 0.0;
    for (int v = d.lo(); v <= d.hi(); ++v) sum += d.probability(v);
    return sum;
}

TEST(Distribution, DefaultIsThePointMassAtZero) {
    Distribution d;
    EXPECT_EQ(0, d.lo());
    EXPECT_EQ(0, d.hi());
    EXPECT_DOUBLE_EQ(1.0, d.probability(0));
    EXPECT_DOUBLE_EQ(0.0, d.probability(1));
}

TEST(Distribution, UniformTakesItsBoundsInEitherOrder) {
    Distribution a = Distribution::uniform(2, 5);
    Distribution b = Distribution::uniform(5, 2);
    EXPECT_EQ(2, b.lo());
    EXPECT_EQ(5, b.hi());
    // Running from 1 to 6 goes one past each bound, so values outside the range are compared too.
    for (int v = 1; v <= 6; ++v) EXPECT_DOUBLE_EQ(a.probability(v), b.probability(v)) << v;
    EXPECT_DOUBLE_EQ(0.25, a.probability(3));
    EXPECT_DOUBLE_EQ(0.0, a.probability(6));
}

TEST(Distribution, ShiftAndExtend) {
    Distribution d = Distribution::uniform(1, 2);
    d.shift(3);
    EXPECT_EQ(4, d.lo());
    EXPECT_EQ(5, d.hi());
    d.extend_to(-1);
    d.extend_to(7);
    // 5 already lies between -1 and 7, so this call must change nothing.
    d.extend_to(5);
    EXPECT_EQ(-1, d.lo());
    EXPECT_EQ(7, d.hi());
    EXPECT_DOUBLE_EQ(0.5, d.probability(4));
    EXPECT_DOUBLE_EQ(0.0, d.probability(0));
    EXPECT_DOUBLE_EQ(0.0, d.probability(7));
    EXPECT_DOUBLE_EQ(1.0, total(d));
}

TEST(Distribution, DiceDistributions) {
    struct Case {
        Dice dice;
        int lo;
        int hi;
        int value;
        double probability;
    };
    // Two six-sided dice make 7 in 6 of 36 ways. Three two-sided dice less 3 give 1 when exactly
    // one die shows a 2, which is 3 of 8 ways. With no dice or no sides, the bonus alone is
    // certain.
    const Case cases[] = {
        {{0, 6, 1}, 1, 1, 1, 1.0},         {{0, 0, 1}, 1, 1, 1, 1.0},  {{2, 6, 0}, 2, 12, 7, 6.0 / 36.0},
        {{2, 6, 0}, 2, 12, 2, 1.0 / 36.0}, {{1, 4, 2}, 3, 6, 5, 0.25}, {{3, 2, -3}, 0, 3, 1, 3.0 / 8.0},
    };
    for (const Case& c : cases) {
        Distribution d = dice_distribution(c.dice);
        // The range keeps the zero-weight values the convolution started from.
        int first = d.lo();
        while (d.probability(first) == 0.0 && first < d.hi()) ++first;
        EXPECT_EQ(c.lo, first) << c.dice.count << "d" << c.dice.sides << "+" << c.dice.bonus;
        EXPECT_EQ(c.hi, d.hi());
        EXPECT_NEAR(c.probability, d.probability(c.value), 1e-12);
        EXPECT_NEAR(1.0, total(d), 1e-12);
    }
}

TEST(Distribution, MixWithZero) {
    Distribution three(3);
    // The argument is the share the old values keep; the rest moves to zero. The range stretches
    // to reach zero, which leaves 1 and 2 inside it with no weight.
    three.mix_with_zero(0.5);
    EXPECT_EQ(0, three.lo());
    EXPECT_EQ(3, three.hi());
    EXPECT_DOUBLE_EQ(0.5, three.probability(0));
    EXPECT_DOUBLE_EQ(0.0, three.probability(1));
    EXPECT_DOUBLE_EQ(0.0, three.probability(2));
    EXPECT_DOUBLE_EQ(0.5, three.probability(3));

    Distribution melee = dice_distribution(Dice{0, 0, 1});
    melee.mix_with_zero(50 * 0.01);
    EXPECT_DOUBLE_EQ(0.5, melee.probability(0));
    EXPECT_DOUBLE_EQ(0.5, melee.probability(1));

    Distribution covering = Distribution::uniform(-1, 2);
    // A kept share of 1.0 moves nothing, and zero is already in the range, so bounds and weights
    // stay.
    covering.mix_with_zero(1.0);
    EXPECT_EQ(-1, covering.lo());
    EXPECT_EQ(2, covering.hi());
    for (int v = -1; v <= 2; ++v) EXPECT_DOUBLE_EQ(0.25, covering.probability(v));
}

TEST(Distribution, AddIsPointwise) {
    Distribution a(1);
    // Weights are added without rescaling, so the result totals 2.0: 1.0 at 1, and 0.5 each at 3
    // and 4.
    a.add(Distribution::uniform(3, 4));
    EXPECT_EQ(1, a.lo());
    EXPECT_EQ(4, a.hi());
    EXPECT_DOUBLE_EQ(1.0, a.probability(1));
    EXPECT_DOUBLE_EQ(0.0, a.probability(2));
    EXPECT_DOUBLE_EQ(0.5, a.probability(4));
}

TEST(Distribution, CopiesAreDeep) {
    Distribution a = Distribution::uniform(0, 1);
    Distribution b = a;
    // A kept share of 0.0 wipes b's weight at 1, which would show in a if they shared storage.
    b.mix_with_zero(0.0);
    EXPECT_DOUBLE_EQ(0.5, a.probability(1));
    EXPECT_DOUBLE_EQ(0.0, b.probability(1));
    std::unique_ptr<Distribution> owned(new Distribution(a));
    EXPECT_DOUBLE_EQ(0.5, owned->probability(0));
}

TEST(Distribution, SampleOfAPointMassNeverVaries) {
    rand_seed(3);
    Distribution d(-4);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(-4, d.sample());
}

TEST(Distribution, SampleWalksTheRunningSumWithOneUnitDraw) {
    Distribution d = dice_distribution(Dice{2, 6, 0});
    std::mt19937 reference(77);
    rand_seed(77);
    for (int round = 0; round < 300; ++round) {
        uint32_t a = reference();
        uint32_t b = reference();
        // Two words make one 53-bit fraction u. The first value whose running sum exceeds u is the
        // sample: a u of 0.02 is below 1/36 and gives 2, while 0.05 is below 3/36 and gives 3.
        double u = ((a >> 5) * 67108864.0 + (b >> 6)) / 9007199254740992.0;
        // Rounding can leave the full sum just under one, so a u beyond it falls to the highest
        // value.
        int expected = d.hi();
        double sum = 0.0;
        for (int v = d.lo(); v <= d.hi(); ++v) {
            sum += d.probability(v);
            if (u < sum) {
                expected = v;
                break;
            }
        }
        ASSERT_EQ(expected, d.sample());
    }
}

}  // namespace
