/*
 * Turns a key into an action of the father or a dialogue on the screen. dispatch_command tries the
 * quit signal, directions and stairs first and looks the rest up in COMMAND_TABLE. The handlers
 * share one LoopState: they report an action through acted and steer the loop through
 * quit_requested or autowalk_engaged. Handlers other than the hangup may rely on g_father being
 * set, because dispatch_command returns early without him. The map cursor in ui_choose_location
 * uses the same direction table, with the five-tile runs allowed.
 */
#include "game/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_buffer.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "creature/father_voice.h"
#include "display/colour.h"
#include "display/game_screen.h"
#include "display/screen.h"
#include "display/screen_layout.h"
#include "game/game_loop.h"
#include "game/game_setup.h"
#include "persist/checkpoint.h"
#include "persist/high_scores.h"
#include "persist/map_file.h"
#include "persist/save_game.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// A key with its step; entries marked run move five tiles and are refused unless the caller allows
// runs.
struct DirectionKey {
    int key;
    int dx;
    int dy;
    bool run;
};

// These keys are matched before COMMAND_TABLE, so a key used here cannot also name a command. '.'
// and '5' give a step of 0, 0, the same call that cmd_rest makes.
constexpr DirectionKey DIRECTION_KEYS[] = {
    {'7', -1, -1, false}, {'y', -1, -1, false}, {'8', 0, -1, false}, {'k', 0, -1, false}, {KEYCODE_UP, 0, -1, false},
    {'9', 1, -1, false},  {'u', 1, -1, false},  {'4', -1, 0, false}, {'h', -1, 0, false}, {KEYCODE_LEFT, -1, 0, false},
    {'.', 0, 0, false},   {'5', 0, 0, false},   {'6', 1, 0, false},  {'l', 1, 0, false},  {KEYCODE_RIGHT, 1, 0, false},
    {'1', -1, 1, false},  {'b', -1, 1, false},  {'2', 0, 1, false},  {'j', 0, 1, false},  {KEYCODE_DOWN, 0, 1, false},
    {'3', 1, 1, false},   {'n', 1, 1, false},   {'Y', -5, -5, true}, {'K', 0, -5, true},  {'U', 5, -5, true},
    {'H', -5, 0, true},   {'L', 5, 0, true},    {'B', -5, 5, true},  {'J', 0, 5, true},   {'N', 5, 5, true},
};

// Longest typed answer; the buffers are one larger for the terminator.
constexpr int ANSWER_MAX = 30;

// The father's own level wins over g_current_level, which serves when there is no father or he has
// no level.
Level* play_level() {
    return g_father && g_father->level ? g_father->level : g_current_level;
}

void print_text_entry(const char* key) {
    msg_print_buffer(text_get(key));
}

void print_welcome() {
    msg_print_buffer(text_get2("welcome", creature_def(CREATURE_YOU).name));
}

// The saver holds the hangup signals itself while it writes. A failure is
// told in the messages and its reason kept in `reason`.
bool save_current_game(TextBuffer* reason) {
    // Cleared so that an old error is not given as the reason when save_game fails without setting
    // one.
    errno = 0;
    if (save_game(g_current_level)) {
        // The save is the game's copy now; a checkpoint left beside it would only be older.
        checkpoint_remove();
        return true;
    }
    // Copied at once, because the calls that follow may change errno.
    int error = errno;
    if (error != 0)
        *reason = text_printf("The game could not be saved: %s.", std::strerror(error));
    else
        reason->assign("The game could not be saved.");
    msg_print_buffer(text_printf("%s  ", reason->text()));
    return false;
}

void cmd_rest(LoopState& state) {
    state.acted = creature_step(g_father, 0, 0);
}

void cmd_pick_up(LoopState& state) {
    state.acted = creature_pick_up(g_father);
}

void cmd_drop(LoopState& state) {
    // What the father puts down is his own doing: the children leave it alone.
    if (g_father->items) g_father->items->placed = true;
    state.acted = creature_drop(g_father);
}

void cmd_mark(LoopState& state) {
    state.acted = creature_mark_moveable(g_father);
}

void cmd_inventory(LoopState&) {
    msg_print("You are carrying:\n");
    if (!g_father->items) {
        msg_print("  Nothing.\n");
        return;
    }
    for (const Item* item = g_father->items; item; item = item->next) msg_report_item("  %S\n", item);
}

// Asks which child is meant; null (after saying why) when nobody is addressed.
Creature* choose_child(const char* question) {
    msg_print(question);
    // The question has to be visible before key_get blocks.
    ui_draw_panels(nullptr);
    int key = key_get(true);
    int type;
    switch (key) {
        case '1':
            type = CREATURE_PRIMUS;
            break;
        case '2':
            type = CREATURE_DEUCE;
            break;
        case '3':
            type = CREATURE_TREO;
            break;
        // Any other key cancels, KEYCODE_QUIT_SIGNAL included, so a hangup does not get stuck
        // here.
        default:
            msg_print("You decide to keep quiet.\n");
            return nullptr;
    }
    Creature* child = g_father->level ? g_father->level->find_creature(type) : nullptr;
    if (!child)
        msg_print_buffer(
            text_printf("You start to speak but then you freeze.  %s is dead!  ", creature_def(type).name));
    return child;
}

void cmd_praise(LoopState& state) {
    // A null child leaves acted as it was, so a cancelled question does not count as an action.
    if (Creature* child = choose_child("Praise who? (1-3)\n")) state.acted = child_praise(child);
}

void cmd_recall(LoopState& state) {
    if (Creature* child = choose_child("Recall who? (1-3)\n")) state.acted = child_recall(child);
}

void cmd_scold(LoopState& state) {
    if (Creature* child = choose_child("Scold who? (1-3)\n")) state.acted = child_scold(child);
}

void cmd_talk(LoopState& state) {
    // The child must be found, but the pointer is not kept: the words are printed without naming
    // the child.
    if (!choose_child("Talk to who? (1-3)\n")) return;
    char words[ANSWER_MAX + 1] = {};
    msg_ask("> ", words, ANSWER_MAX);
    // Words cut off by a hangup were never said.
    if (scr_quit_signal_received()) return;
    msg_report("%S <say>: ", g_father);
    msg_print_buffer(text_printf("\"%s\"\n", words));
    state.acted = true;
}

void cmd_autowalk(LoopState& state) {
    int x = g_father->x;
    int y = g_father->y;
    msg_print("Autowalk to where?  ");
    ui_draw_panels(nullptr);
    // The choice comes before the swallowed test, so a swallowed father can still move the cursor
    // over the map but gets no walk.
    if (!ui_choose_location(&x, &y)) {
        msg_print("Cancelled.  ");
    } else if (g_father->swallowed) {
        msg_print("There is no where to run in here.  ");
    } else {
        msg_print("Engaged.  ");
        // The chosen tile replaces the father's home position, and autowalk_engaged tells the loop
        // that a walk has begun.
        g_father->home_x = x;
        g_father->home_y = y;
        state.autowalk_engaged = true;
    }
}

void cmd_examine(LoopState&) {
    int x = g_father->x;
    int y = g_father->y;
    if (!ui_choose_location(&x, &y)) return;
    // Without a creature there is no description; ui_choose_location has already called
    // look_report for the tiles the cursor moved to.
    if (Creature* who = g_father->level->creature_at(x, y)) creature_describe(who);
}

// The whole level where the map view was, until a key (which does nothing else).
void cmd_overview(LoopState&) {
    Level* level = play_level();
    // Worked out from the same sizes that draw_overview and the level use, so the message can name
    // the scale. Blocks of 1 by 1 mean that the map is shown tile for tile.
    const OverviewGrid grid = overview_grid(level->width, level->height, level->view_width, level->view_height);
    level->draw_overview(level->view_screen_x, level->view_screen_y, level->view_width, level->view_height);
    if (grid.block_width == 1 && grid.block_height == 1)
        msg_print("The whole map.  Hit a key.  ");
    else
        msg_print_buffer(text_printf("The whole map, a square for every %d by %d tiles.  Hit a key.  ",
                                     grid.block_width, grid.block_height));
    ui_draw_panels(nullptr);
    // The key is read and dropped, so it cannot also run as a command.
    key_get(true);
    level->draw_map_view();
}

void cmd_watch_water(LoopState&) {
    Level* level = play_level();
    msg_print("You stop and watch the water...");
    // Fifty turns of water and fire pass within this one command, each after the clock has moved
    // on. acted is left alone.
    for (int i = 0; i < 50; ++i) {
        turn_advance();
        level->update_environment(false);
        level->burn_and_drown(false);
    }
}

void score_victory(int score) {
    const TextBuffer& name = g_current_level->map_name;
    // cmd_save_map names a level once its file is written, so a random map that was not saved
    // stops here.
    if (!name.non_empty()) {
        msg_print("Random maps are scored only if they are 'o'utput.\n");
        return;
    }
    // Must be read before highscore_record stores the new score; a negative value means that no
    // win is on record yet.
    int best = highscore_best(name);
    if (best > score) {
        msg_print_buffer(text_printf("You did not beat the high score of %d.\n", best));
        return;
    }
    if (best < 0)
        msg_print("Yours is the first win for this map!\n");
    else
        msg_print_buffer(text_printf("You beat the high score of %d!\n", best));
    highscore_record(name, score);
}

// Forced water steps until the map settles or the player presses a key
// (or the terminal goes away, which no key would ever tell).
void wait_for_water(Level* level) {
    while (!scr_quit_signal_received()) {
        bool settled = level->update_environment(true);
        level->burn_and_drown(true);
        ui_draw_panels(level);
        level->draw_map_view();
        // Checked after the step is drawn, so even a key that was already waiting lets one step
        // happen.
        if (key_pending()) {
            // Takes the key out of the queue, or it would be read later as a command.
            key_get(false);
            msg_print("Interrupted.  ");
            if (settled) msg_print("The waters are dammed.");
            return;
        }
        if (settled) {
            msg_print("The waters are dammed.");
            return;
        }
    }
}

void cmd_declare_victory(LoopState& state) {
    // This test also moves the water by one forced step; true means that it has settled.
    if (g_current_level->update_environment(true)) {
        int score = g_current_level->score();
        msg_print_buffer(text_printf("The waters are dammed!  Your score: %d.\n", score));
        msg_print("Declare victory? (Y/n)\n");
        if (!ui_ask_yes_no(true)) return;
        print_text_entry("game::victory");
        score_victory(score);
        run_victory_loop(state);
        return;
    }
    Level* level = play_level();
    msg_print_buffer(text_printf("The waters still flows!  Current score: %d.\n", level->score()));
    msg_print("Wait for water? (y/N)\n");
    if (ui_ask_yes_no(false)) {
        wait_for_water(level);
        return;
    }
    // After a hangup the "no" need not be the player's own, so giving up is not offered.
    if (scr_quit_signal_received()) return;
    msg_print("Give up? (y/N)\n");
    if (ui_ask_yes_no(false)) {
        print_text_entry("game::lose");
        loop_new_game(state);
    }
}

// The typed name may not leave the rooms folder: separators are already gone,
// and the names of the folder itself and its parent are refused.
bool make_map_file_name(const char* typed, TextBuffer& name) {
    if (!typed[0]) return false;
    name.assign(typed);
    name.sanitize_filename();
    // Tested after the cleanup, since removing characters could leave just the dots.
    if (name.equals(".") || name.equals("..")) return false;
    if (!name.has_extension("map")) name.append(".map");
    return true;
}

// The text that "Save Map File of?" offers for `choice`; false, with the reason
// printed, when there is none to save.
bool map_text_to_save(Level* level, char choice, TextBuffer& text) {
    if (choice == '1') {
        text = level->map_text;
        if (text.non_empty()) return true;
        msg_print("A resumed game does not keep its initial map: only the current map can be saved.\n");
        return false;
    }
    // Stays null on success; write_map_text points it at a reason when the level cannot be written
    // as a map.
    const char* refusal = nullptr;
    text = level->write_map_text(&refusal);
    if (!refusal) return true;
    msg_print_buffer(text_printf("The map could not be saved: %s.\n", refusal));
    return false;
}

void cmd_save_map(LoopState&) {
    Level* level = play_level();
    char answer[ANSWER_MAX + 1] = {};
    msg_print("Save Map File of?\n");
    msg_print("0) Current Map\n");
    msg_print("1) Initial Map\n");
    msg_ask("> ", answer, ANSWER_MAX);
    // An empty answer or any other character cancels. The first character alone decides, so "10"
    // counts as 1.
    if (answer[0] != '0' && answer[0] != '1') {
        msg_print("You decide not to save.\n");
        return;
    }
    TextBuffer text;
    // Comes before the file name is asked for, so the player does not type one in vain.
    if (!map_text_to_save(level, answer[0], text)) return;

    char typed[ANSWER_MAX + 1] = {};
    msg_print("Save as?\n");
    msg_ask("> ", typed, ANSWER_MAX);
    TextBuffer name;
    if (!make_map_file_name(typed, name)) {
        msg_print("You decide not to save.\n");
        return;
    }
    const std::string path = std::string(ROOMS_DIR) + "/" + name.text();
    if (map_file_exists(path)) {
        msg_print_buffer(text_printf("%s exists.  Replace it? (y/N)\n", name.text()));
        // Replacing a file needs an explicit yes, since the default passed here is false.
        if (!ui_ask_yes_no(false)) {
            msg_print("You decide not to save.\n");
            return;
        }
    }
    // The level takes the name only once the file holds its map.
    std::string reason;
    if (!map_file_write(path, ROOMS_DIR, text, &reason)) {
        msg_print_buffer(text_printf("The map could not be saved: %s.\n", reason.c_str()));
        return;
    }
    // The name also makes a random map eligible for a high score, because score_victory turns away
    // a level without one.
    level->set_map_name(name.text());
    ui_draw_title(level);
}

void cmd_high_scores(LoopState&) {
    highscore_show();
}

void cmd_help(LoopState&) {
    msg_print("Help:\n");
    print_text_entry("game::help");
}

void cmd_about(LoopState&) {
    msg_print("About:\n");
    print_text_entry("game::about");
}

void cmd_welcome(LoopState&) {
    print_welcome();
}

void cmd_save_and_quit(LoopState& state) {
    msg_print("Saving...  ");
    ui_draw_panels(nullptr);
    // A failed save keeps the game going, so the player can make room and retry.
    TextBuffer reason;
    if (!save_current_game(&reason)) return;
    msg_print("Done.  Hit a key to quit.  ");
    ui_draw_panels(nullptr);
    // Drops keys typed during the save, which would otherwise answer the last prompt before it is
    // read.
    key_flush();
    key_get(true);
    state.quit_requested = true;
}

// The terminal is going away: save as 'Q' does, without waiting for anyone;
// why a save failed is told again once the terminal is back.
void cmd_hangup(LoopState& state) {
    // Without a father or a level there is no game to save. The reason goes into the loop state,
    // which outlives this call, unlike the local one in cmd_save_and_quit.
    if (g_father && g_current_level) save_current_game(&state.save_failure);
    // Set even if the save failed, unlike in cmd_save_and_quit: there may be no terminal left to
    // retry from.
    state.quit_requested = true;
}

// prompt_after makes dispatch_command call msg_prompt once run returns; it is false for autowalk
// and for the two commands that quit.
struct CommandDef {
    int key;
    void (*run)(LoopState& state);
    bool prompt_after;
};

// The first entry with a matching key wins. A new key must not appear in DIRECTION_KEYS or be '<'
// or '>', since dispatch_command handles those before it looks here.
constexpr CommandDef COMMAND_TABLE[] = {
    {' ', cmd_rest, true},
    {',', cmd_pick_up, true},
    {'g', cmd_pick_up, true},
    {'d', cmd_drop, true},
    {'m', cmd_mark, true},
    {'i', cmd_inventory, true},
    {'p', cmd_praise, true},
    {'r', cmd_recall, true},
    {'s', cmd_scold, true},
    {'t', cmd_talk, true},
    {'w', cmd_autowalk, false},
    {'x', cmd_examine, true},
    {'M', cmd_overview, true},
    {'+', cmd_watch_water, true},
    {'v', cmd_declare_victory, true},
    {'o', cmd_save_map, true},
    {'S', cmd_high_scores, true},
    {'?', cmd_help, true},
    {'a', cmd_about, true},
    {'z', cmd_welcome, true},
    {'Q', cmd_save_and_quit, false},
    {KEYCODE_QUIT_SIGNAL, cmd_hangup, false},
};

const CommandDef* find_command(int key) {
    if (key == 0) return nullptr;
    for (const CommandDef& command : COMMAND_TABLE)
        if (command.key == key) return &command;
    return nullptr;
}

// Moves the map cursor for one key; false when the key ends the choice.
bool cursor_key(Level* level, int key, int* x, int* y, bool* chosen) {
    int dx = 0;
    int dy = 0;
    // Runs are allowed here, so 'L' moves the cursor five tiles. The result may lie off the map
    // until ui_choose_location clamps it.
    if (key_to_direction(key, &dx, &dy, true)) {
        *x += dx;
        *y += dy;
        return true;
    }
    switch (key) {
        case ' ':
        case '\n':
        case '\r':
            *chosen = true;
            return false;
        case '>':
            level->random_tile_of(TERRAIN_DOWNSTAIRS, x, y, false);
            return true;
        case '<':
            level->random_tile_of(TERRAIN_UPSTAIRS, x, y, false);
            return true;
        case '/': {
            msg_print("Jump to what symbol?  ");
            ui_draw_panels(nullptr);
            int symbol = key_get(true);
            // The search works on copies, so a failed one leaves the cursor where it was.
            int fx = *x;
            int fy = *y;
            // Key codes above 255 are turned away before the cast: KEYCODE_UP is 257 and would
            // become character 1.
            if (symbol > 0 && symbol < 256 && level->find_symbol(static_cast<char>(symbol), &fx, &fy)) {
                msg_print("Done.  ");
                *x = fx;
                *y = fy;
            } else {
                msg_print("Not found.  ");
            }
            return true;
        }
        // chosen stays false, so any other key, the quit signal included, cancels the choice.
        default:
            return false;
    }
}

}  // namespace

bool key_to_direction(int key, int* dx, int* dy, bool allow_run) {
    *dx = 0;
    *dy = 0;
    for (const DirectionKey& entry : DIRECTION_KEYS) {
        if (entry.key != key) continue;
        // Without runs the key counts as no direction: dispatch_command then finds no command for
        // 'Y' either and ignores it.
        if (entry.run && !allow_run) return false;
        *dx = entry.dx;
        *dy = entry.dy;
        return true;
    }
    return false;
}

void dispatch_command(int key, LoopState& state) {
    if (key == 0) return;
    // Comes before the father test, so a hangup requests the quit even when there is no father.
    if (key == KEYCODE_QUIT_SIGNAL) {
        cmd_hangup(state);
        return;
    }
    if (!g_father) return;

    int dx = 0;
    int dy = 0;
    if (key_to_direction(key, &dx, &dy, false)) {
        state.acted = creature_step(g_father, dx, dy);
        return;
    }
    if (key == '<' || key == '>') {
        state.acted = creature_climb(g_father);
        return;
    }
    const CommandDef* command = find_command(key);
    if (!command) return;
    command->run(state);
    if (command->prompt_after) msg_prompt();
}

// x and y hold the start on entry and follow the cursor even when the choice is cancelled, so the
// callers pass copies of the father's position.
bool ui_choose_location(int* x, int* y) {
    if (!g_father || !g_father->level) return false;
    Level* level = g_father->level;
    for (;;) {
        ui_draw_map_view(*level, *x, *y);
        char ch = ' ';
        int colour = COLOUR_GREY;
        // The view is centred on x, y, so the cursor's tile is the middle cell. Its character is
        // read back and drawn again in inverse; the view is drawn afresh on the next pass, before
        // the new middle cell is marked.
        scr_get_cell(MAP_VIEW_CENTRE_X, MAP_VIEW_CENTRE_Y, &ch, &colour);
        scr_set_cell(MAP_VIEW_CENTRE_X, MAP_VIEW_CENTRE_Y, ch, COLOUR_INVERSE);
        ui_draw_panels(nullptr);

        bool chosen = false;
        if (!cursor_key(level, key_get(true), x, y, &chosen)) return chosen;

        // Pulls the cursor back onto the map after a step or a run: from x = 2, 'H' gives -3 and
        // then 0. look_report below relies on the clamped position.
        if (*x < 0) *x = 0;
        if (*x > level->width - 1) *x = level->width - 1;
        if (*y < 0) *y = 0;
        if (*y > level->height - 1) *y = level->height - 1;
        level->look_report(*x, *y);
        msg_prompt();
    }
}
