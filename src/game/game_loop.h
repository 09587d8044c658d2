#pragma once
#include <cstdint>
#include <string>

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

// How the game stood when the program left it; recordings keep it and replays compare it.
struct GameSummary {
    int turn = 0;
    bool dammed = false;
    int score = 0;
    int family_alive = 0;
    int family_size = 0;
};

// The seed a game gets unless the player chose one: the calendar time in seconds.
uint32_t game_clock_seed();

// The program's exit status: non-zero when a hangup could not save the game.
// With `summary`, the game left is summed up before it is freed.
int run_game(uint32_t seed = game_clock_seed(), GameSummary* summary = nullptr);
// The pieces of run_game, so the loop can be driven without a real terminal.
void game_start_up(LoopState& state, uint32_t seed = game_clock_seed());
void loop_iteration(LoopState& state);
void game_shut_down();
// The game in progress; whether it is dammed is told by one forced water step, as 'v' would.
GameSummary game_summary();
// "turn 57, not dammed, score 0, family alive 4 of 4"
std::string game_summary_line(const GameSummary& summary);

void world_step(Level* level);
void run_lose_loop(LoopState& state);
void run_victory_loop(LoopState& state);
// Replaces the current game by a new one; a quit signal during the setup ends the program.
void loop_new_game(LoopState& state);
// Waits for a key; a pending quit signal reads as KEYCODE_QUIT_SIGNAL.
int loop_wait_key();
