#include "game/game_loop.h"

#include <cstdio>
#include <ctime>

#include "base/random.h"
#include "base/text_buffer.h"
#include "base/turn_clock.h"
#include "creature/child_mind.h"
#include "creature/creature.h"
#include "display/game_screen.h"
#include "display/screen.h"
#include "display/screen_layout.h"
#include "display/text_panel.h"
#include "game/commands.h"
#include "game/game_resume.h"
#include "game/game_setup.h"
#include "persist/checkpoint.h"
#include "persist/game_home_lock.h"
#include "persist/high_scores.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/level.h"

Level* g_current_level = nullptr;

namespace {

void draw_view_around_father() {
    Level* level = g_father->level;
    if (!level) return;
    level->compute_view(g_father->x, g_father->y);
    ui_draw_map_view(*level, g_father->x, g_father->y);
}

// Step 8 of an iteration: the key to act on, or 0 when the turn is already taken.
int choose_key(LoopState& state) {
    if (state.acted) return 0;
    if (state.autowalk_engaged) {
        if (g_father->swallowed) {
            msg_print("There is no where to run in here.  ");
            state.autowalk_engaged = false;
            return loop_wait_key();
        }
        state.acted = creature_path_step(g_father, g_father->home_x, g_father->home_y);
        ui_draw_panels(nullptr);
        if (state.acted) return 0;
        state.autowalk_engaged = false;
    }
    return loop_wait_key();
}

// The end-of-game loops show the level as it was left until 'Q' starts again.
int wait_on_finished_game() {
    ui_draw_panels(g_current_level);
    g_current_level->draw_map_view();
    return loop_wait_key();
}

// One key of an end-of-game loop: the creatures move one turn, unless the key is
// 'Q' (start again) or a quit signal. A game that is over has nothing to save.
bool finished_game_moves_on(LoopState& state) {
    int key = wait_on_finished_game();
    if (key == 'Q') return false;
    if (key == KEYCODE_QUIT_SIGNAL) {
        state.quit_requested = true;
        return false;
    }
    turn_advance();
    g_current_level->creatures_act();
    return true;
}

}  // namespace

int loop_wait_key() {
    if (scr_quit_signal_received()) return KEYCODE_QUIT_SIGNAL;
    int key = key_get(true);
    if (scr_quit_signal_received()) return KEYCODE_QUIT_SIGNAL;
    return key;
}

uint32_t game_clock_seed() {
    return static_cast<uint32_t>(std::time(nullptr));
}

int run_game(uint32_t seed, GameSummary* summary) {
    // Before anything is shown or read: a second game here would overwrite the first one's files.
    if (game_home_lock() == LOCK_REFUSED) {
        std::fputs("Another Brookvigil game is running in this game home.\n", stderr);
        return 1;
    }
    scr_init();
    LoopState state;
    game_start_up(state, seed);
    while (!state.quit_requested) loop_iteration(state);
    if (summary) *summary = game_summary();
    game_shut_down();
    if (!state.save_failure.non_empty()) return 0;
    // Nobody saw the message panel go: the reason goes where the shell shows it.
    std::fprintf(stderr, "%s\n", state.save_failure.text());
    return 1;
}

void game_start_up(LoopState& state, uint32_t seed) {
    text_load();
    turn_reset();
    g_saved_word_a = 0;
    rand_seed(seed);
    highscore_load();

    ui_clear_screen();
    g_msg_panel.set_position(MESSAGE_PANEL.x, MESSAGE_PANEL.y);
    g_status_panel.set_position(STATUS_PANEL.x, STATUS_PANEL.y);
    g_dialog_panel.set_position(DIALOG_PANEL.x, DIALOG_PANEL.y);
    // One newline per write: a single write of thirty would stop at "-- MORE --".
    for (int i = 0; i < 30; ++i) g_msg_panel.write("\n");
    msg_set_panel(&g_msg_panel);

    state.quit_requested = false;
    state.acted_last_turn = false;
    state.autowalk_engaged = false;

    g_current_level = resume_game();
    if (!g_current_level) {
        loop_new_game(state);
        if (state.quit_requested) return;
    }
    ui_draw_title(g_current_level);
}

void loop_iteration(LoopState& state) {
    if (!g_father) {
        run_lose_loop(state);
        if (state.quit_requested) return;
    }

    state.player_busy = false;
    if (g_father) draw_view_around_father();
    ui_draw_panels(nullptr);

    state.acted = false;
    if (state.acted_last_turn && g_father) {
        state.player_busy = creature_upkeep(g_father);
        if (state.player_busy) state.acted = true;
    }
    ui_draw_panels(nullptr);
    if (!g_father) return;
    // Once the turn is on the screen: the player reads it while the disk works.
    checkpoint_after_turn(g_current_level);

    if (state.autowalk_engaged && key_pending()) {
        key_get(false);
        msg_print("Interrupted.  ");
        state.autowalk_engaged = false;
    }

    int key = choose_key(state);
    dispatch_command(key, state);

    if (state.acted && g_current_level) {
        world_step(g_current_level);
        state.acted_last_turn = true;
        if (!state.player_busy) msg_prompt();
    } else {
        state.acted_last_turn = false;
    }
}

void game_shut_down() {
    game_home_unlock();
    text_free();
    scr_shutdown();
    delete g_current_level;
    g_current_level = nullptr;
}

GameSummary game_summary() {
    GameSummary summary;
    summary.turn = turn_number();
    Level* level = g_current_level;
    if (!level) return summary;
    summary.dammed = level->update_environment(true);
    summary.score = level->score();
    summary.family_size = 1;
    summary.family_alive = g_father ? 1 : 0;
    for (int type : {CREATURE_PRIMUS, CREATURE_DEUCE, CREATURE_TREO}) {
        if (!level->had_creature[type]) continue;
        ++summary.family_size;
        if (level->find_creature(type)) ++summary.family_alive;
    }
    return summary;
}

std::string game_summary_line(const GameSummary& summary) {
    char line[120];
    std::snprintf(line, sizeof line, "turn %d, %s, score %d, family alive %d of %d", summary.turn,
                  summary.dammed ? "dammed" : "not dammed", summary.score, summary.family_alive, summary.family_size);
    return line;
}

void world_step(Level* level) {
    level->creatures_act();
    level->update_environment(false);
    level->burn_and_drown(false);
    turn_advance();
}

void run_lose_loop(LoopState& state) {
    checkpoint_remove();  // the game is over: nothing to come back to
    msg_print("\n");
    msg_print_buffer(text_get("game::lose"));
    msg_print("Hit Q to Start Again.");
    while (finished_game_moves_on(state)) {
        if (g_current_level->update_environment(false))
            msg_print_buffer(text_printf("The waters are dammed!  Your score: %d.\n", g_current_level->score()));
        g_current_level->burn_and_drown(false);
    }
    if (state.quit_requested) return;
    loop_new_game(state);
    state.autowalk_engaged = false;
}

void run_victory_loop(LoopState& state) {
    checkpoint_remove();
    msg_print("Hit Q to Start Again.");
    // Once the game is won the water and the fire rest; only the children play on.
    while (finished_game_moves_on(state)) continue;
    if (state.quit_requested) return;
    loop_new_game(state);
}

void loop_new_game(LoopState& state) {
    checkpoint_remove();
    g_current_level = setup_new_game(g_current_level);
    // A signal that arrived while the new game was being chosen ends the program
    // without saving: no game was in progress.
    if (!g_current_level || scr_quit_signal_received()) {
        state.quit_requested = true;
        return;
    }
    checkpoint_write(g_current_level);
}
