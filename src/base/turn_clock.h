#pragma once
#include <cstdint>

// The game-wide turn clock. It lives at the bottom layer because creatures and the
// environment read the phase.
constexpr int TURN_PHASES[5] = {1, 0, 2, 3, 0};

void turn_reset();
void turn_advance();
int turn_number();
int turn_phase();

// The two reserved words the saved game carries; nothing reads them.
extern int32_t g_saved_word_a;
extern int32_t g_saved_word_b;
