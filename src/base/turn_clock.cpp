/*
 * Keeps the turn counter and its phase in step: advancing to turn 5 reads TURN_PHASES[0], phase 1.
 */
#include "base/turn_clock.h"

namespace {
int32_t g_turn = 1;
int32_t g_turn_phase = 0;
}  // namespace

int32_t g_saved_word_a = 0;
int32_t g_saved_word_b = 35;

void turn_reset() {
    g_turn = 1;
    g_turn_phase = 0;
}

void turn_advance() {
    g_turn += 1;
    g_turn_phase = TURN_PHASES[g_turn % 5];
}

int turn_number() {
    return g_turn;
}
int turn_phase() {
    return g_turn_phase;
}
