#include "base/random.h"


namespace {

constexpr int STATE_SIZE = 624;
constexpr int SHIFT_SIZE = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

uint32_t g_state[STATE_SIZE];
int g_index = STATE_SIZE + 1;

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

uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// For each k, ceil (2^64 / k): a 32-bit x is a multiple of k exactly when
// x * that (mod 2^64) is below it, which spares a division per draw.
constexpr int TESTED_MAX = 4096;
struct MultipleTests {
    uint64_t of[TESTED_MAX + 1];
    constexpr MultipleTests() : of{} {
        for (int k = 2; k <= TESTED_MAX; ++k) of[k] = UINT64_MAX / static_cast<uint64_t>(k) + 1;
    }
};
constexpr MultipleTests MULTIPLE_TESTS;

// rand_int (k) == 0 for the draw x (the generator's word shifted right by one).
bool draws_zero(uint32_t x, int k) {
    if (k > TESTED_MAX) return x % static_cast<uint32_t>(k) == 0;
    uint64_t test = MULTIPLE_TESTS.of[k];
    return static_cast<uint64_t>(x) * test < test;
}

}  // namespace

void rand_seed(uint32_t seed) {
    g_state[0] = seed;
    for (int i = 1; i < STATE_SIZE; ++i)
        g_state[i] = 1812433253u * (g_state[i - 1] ^ (g_state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    g_index = STATE_SIZE;
}

uint32_t rand_next() {
    if (g_index >= STATE_SIZE) {
        if (g_index == STATE_SIZE + 1) rand_seed(5489u);
        twist();
    }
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

bool rand_one_in(int n) {
    if (n < 2) return true;
    return draws_zero(rand_next() >> 1, n);
}
