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
void world_step(Level* level);
void run_victory_loop(LoopState& state);
