#pragma once

class Level;

// The loop's flags, shared with the command dispatch.
struct LoopState {
    bool quit_requested = false;
    bool acted = false;
    bool acted_last_turn = false;
    bool player_busy = false;
    bool autowalk_engaged = false;
};

extern Level* g_current_level;

void run_game();
// The pieces of run_game, so the loop can be driven without a real terminal.
void game_start_up(LoopState& state);
void loop_iteration(LoopState& state);
void game_shut_down();

void world_step(Level* level);
void run_lose_loop(LoopState& state);
void run_victory_loop(LoopState& state);
// Replaces the current game by a new one; a quit signal during the setup ends the program.
void loop_new_game(LoopState& state);
// Waits for a key; a pending SIGINT, SIGTERM or SIGHUP reads as KEYCODE_QUIT_SIGNAL.
int loop_wait_key();
