#include "base/random.h"


namespace rand_detail {

uint32_t g_state[STATE_SIZE];
int g_index = STATE_SIZE + 1;
constexpr MultipleTests MULTIPLE_TESTS;

}  // namespace rand_detail

using namespace rand_detail;

namespace {

constexpr int SHIFT_SIZE = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

// The standard twist, without a branch on the low bit or a remainder per word.
void twist() {
    int i = 0;
    for (; i < STATE_SIZE - SHIFT_SIZE; ++i) {
        uint32_t y = (g_state[i] & UPPER_MASK) | (g_state[i + 1] & LOWER_MASK);
        g_state[i] = g_state[i + SHIFT_SIZE] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
    }
    for (; i < STATE_SIZE - 1; ++i) {
        uint32_t y = (g_state[i] & UPPER_MASK) | (g_state[i + 1] & LOWER_MASK);
        g_state[i] = g_state[i + SHIFT_SIZE - STATE_SIZE] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
    }
    uint32_t y = (g_state[STATE_SIZE - 1] & UPPER_MASK) | (g_state[0] & LOWER_MASK);
    g_state[STATE_SIZE - 1] = g_state[SHIFT_SIZE - 1] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
    g_index = 0;
}

}  // namespace

void rand_seed(uint32_t seed) {
    g_state[0] = seed;
    for (int i = 1; i < STATE_SIZE; ++i)
        g_state[i] = 1812433253u * (g_state[i - 1] ^ (g_state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    g_index = STATE_SIZE;
}

uint32_t rand_detail::next_after_twist() {
    if (g_index == STATE_SIZE + 1) rand_seed(5489u);
    twist();
    return temper(g_state[g_index++]);
}

int rand_int(int n) {
    if (n < 2) return 0;
    return static_cast<int>((rand_next() >> 1) % static_cast<uint32_t>(n));
}

bool rand_percent(int p) { return static_cast<int>((rand_next() >> 1) % 100u) < p; }

const char* rand_pick(const char* const* list) {
    int count = 0;
    while (list[count]) ++count;
    if (count < 2) return list[0];
    return list[(rand_next() >> 1) % static_cast<uint32_t>(count)];
}

double rand_unit() {
    uint32_t a = rand_next() >> 5;
    uint32_t b = rand_next() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int rand_reservoir(int n) {
    if (n < 1) return -1;
    int choice = 0;
    // The draws for k = 2 to n are the next n - 1 words of the generator. Only
    // the last k whose draw is 0 matters, so each run of words is searched from
    // its end, and a later run's answer overrides an earlier one.
    int k = 2;
    while (k <= n) {
        if (g_index >= STATE_SIZE) {
            if (g_index == STATE_SIZE + 1) rand_seed(5489u);
            twist();
        }
        int run = STATE_SIZE - g_index;
        if (run > n - k + 1) run = n - k + 1;
        const uint32_t* words = g_state + g_index;
        for (int j = run - 1; j >= 0; --j) {
            if (draws_zero(temper(words[j]) >> 1, k + j)) {
                choice = k + j - 1;
                break;
            }
        }
        g_index += run;
        k += run;
    }
    return choice;
}
