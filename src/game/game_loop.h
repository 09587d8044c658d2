#pragma once
#include <cstdint>

#include "base/text_buffer.h"

class Level;

// The loop's flags, shared with the command dispatch.
struct LoopState {
    bool quit_requested = false;
    bool acted = false;
    bool acted_last_turn = false;
    bool player_busy = false;
    bool autowalk_engaged = false;
    // Why the save on a hangup failed; empty when it did not.
    TextBuffer save_failure;
};

extern Level* g_current_level;

// The seed a game gets unless the player chose one: the calendar time in seconds.
uint32_t game_clock_seed();

// The program's exit status: non-zero when a hangup could not save the game.
int run_game(uint32_t seed = game_clock_seed());
// The pieces of run_game, so the loop can be driven without a real terminal.
void game_start_up(LoopState& state, uint32_t seed = game_clock_seed());
void loop_iteration(LoopState& state);
void game_shut_down();

void world_step(Level* level);
void run_lose_loop(LoopState& state);
void run_victory_loop(LoopState& state);
// Replaces the current game by a new one; a quit signal during the setup ends the program.
void loop_new_game(LoopState& state);
// Waits for a key; a pending quit signal reads as KEYCODE_QUIT_SIGNAL.
int loop_wait_key();
