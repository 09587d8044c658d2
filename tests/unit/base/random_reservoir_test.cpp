#include <gtest/gtest.h>

#include "base/random.h"

namespace {

// Counts around the end of the division-free test (4096), where the pick
// search hands over to plain remainders, against the draw-by-draw loop.
TEST(RandomReservoir, CountsAcrossTheTestedRangeKeepTheLoopsPick) {
    for (int n : {4095, 4096, 4097, 4099, 4100, 5000}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            rand_seed(seed);
            int want = -1;
            for (int k = 1; k <= n; ++k)
                if (rand_int(k) == 0) want = k - 1;
            uint32_t after = rand_next();
            rand_seed(seed);
            ASSERT_EQ(want, rand_reservoir(n)) << "seed " << seed << " n " << n;
            ASSERT_EQ(after, rand_next()) << "seed " << seed << " n " << n;
        }
    }
}

}  // namespace
