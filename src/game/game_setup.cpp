#include "game/game_setup.h"

#include <cstdlib>

#include "base/grow_list.h"
#include "base/text_buffer.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/game_screen.h"
#include "display/screen.h"
#include "game/dir_lister.h"
#include "mapio/map_size.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/level.h"

namespace {

// Enough for any dictionary that can build the size at all; a hopeless one
// must not keep the player waiting for ever.
constexpr int RANDOM_MAP_ATTEMPTS = 100;
constexpr int RANDOM_MAP_MIN_PIECES = 20;

// After a hangup the answer is empty and comes at once; the caller checks the flag.
int ask_number() {
    char answer[31] = {};
    msg_ask("> ", answer, 30);
    return std::atoi(answer);
}

int clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

void list_map_files(GrowList<TextBuffer>& names) {
    DirLister lister;
    if (!lister.open(ROOMS_DIR)) return;
    while (const char* entry = lister.next()) {
        TextBuffer name(entry);
        if (name.has_extension("map")) names.append(name);
    }
}

// A hangup cut an answer off: the old game goes as it would have, and nothing is built.
Level* abandon_setup(Level* old_level) {
    delete old_level;
    return nullptr;
}

void print_welcome() {
    msg_print_buffer(text_get2("welcome", creature_def(CREATURE_YOU).name));
}

}  // namespace

Level* setup_new_game(Level* old_level) {
    ui_draw_panels(old_level);
    ui_open_dialog();
    g_saved_word_a = 0;

    Level* level = nullptr;
    while (!level) {
        msg_print("\nPrebuilt World? (Y/n)\n");
        ui_draw_panels(nullptr);
        int key = key_get(true);
        if (key == KEYCODE_QUIT_SIGNAL) {
            abandon_setup(old_level);
            ui_close_dialog();
            return nullptr;
        }
        if (key == 'N' || key == 'n')
            level = build_random_map(old_level);
        else
            level = choose_map_file(old_level);
        // Both menus destroy the old game before building, even when they fail.
        old_level = nullptr;
        if (!level && scr_quit_signal_received()) {
            ui_close_dialog();
            return nullptr;
        }
    }

    Creature* father = place_father(level);
    ui_close_dialog();
    ui_draw_title(level);
    if (level->intro_text.non_empty())
        msg_print_buffer(level->intro_text);
    else
        print_welcome();
    if (level->in_bounds(father->x, father->y)) level->mark_start_region_known(father->x, father->y);
    if (g_father) {
        Level* here = g_father->level ? g_father->level : level;
        here->compute_view(g_father->x, g_father->y);
        ui_draw_map_view(*here, g_father->x, g_father->y);
    }
    ui_draw_panels(nullptr);
    msg_prompt();
    return level;
}

Level* choose_map_file(Level* old_level) {
    GrowList<TextBuffer> names;
    list_map_files(names);
    if (names.size() == 0) {
        msg_print("No valid .map files found!\n");
        return build_random_map(old_level);
    }

    // One message, so that a list longer than the dialog pauses at each page
    // instead of scrolling the question away before it is answered.
    TextBuffer menu("Which file?\n");
    for (int i = 0; i < names.size(); ++i) menu.append(text_printf("%d) %s\n", i, names.ref(i).text()));
    msg_print_buffer(menu);
    int choice = clamp(ask_number(), 0, names.size() - 1);
    if (scr_quit_signal_received()) return abandon_setup(old_level);
    const TextBuffer& name = names.ref(choice);
    msg_print_buffer(text_printf("Loading %s.\n", name.text()));

    delete old_level;
    Level* level = new Level();
    TextBuffer path = text_printf("%s/%s", ROOMS_DIR, name.text());
    level->load_map_file(path.text());
    level->set_map_name(name.text());
    return level;
}

Level* build_random_map(Level* old_level) {
    msg_print("What size?\n");
    for (int i = 0; i < MAP_SIZE_COUNT; ++i) msg_print_buffer(text_printf("%d) %s\n", i, MAP_SIZE_TABLE[i].name));
    int size = clamp(ask_number(), 0, MAP_SIZE_COUNT - 1);
    if (scr_quit_signal_received()) return abandon_setup(old_level);
    msg_print_buffer(text_printf("Building a %s map.\n", MAP_SIZE_TABLE[size].name));

    // A negative count would leave the generator without a spread point for the
    // father; more than the map has room for would keep it spreading for ever.
    msg_print("How many rivers?\n");
    const int most = map_size_max_sources(MAP_SIZE_TABLE[size]);
    int rivers = clamp(ask_number(), 0, most);
    if (scr_quit_signal_received()) return abandon_setup(old_level);
    msg_print("How many fires?\n");
    int fires = clamp(ask_number(), 0, most);
    if (scr_quit_signal_received()) return abandon_setup(old_level);

    msg_print_buffer(text_printf("%d rivers and %d fires selected.\n", rivers, fires));
    msg_print("Building: ");
    ui_draw_panels(nullptr);

    Level* level = old_level;
    for (int attempt = 0; attempt < RANDOM_MAP_ATTEMPTS; ++attempt) {
        delete level;
        level = new Level();
        level->generate_random(size, rivers, fires);
        if (scr_quit_signal_received()) return abandon_setup(level);
        if (level->piece_total >= RANDOM_MAP_MIN_PIECES) return level;
        // No piece at all means an empty or missing dictionary: no retry can help.
        if (level->piece_total == 0) break;
    }
    delete level;
    msg_print("\nThe piece dictionary cannot build a map of that size.\n");
    return nullptr;
}

Creature* place_father(Level* level) {
    g_father = nullptr;
    for (Level* l = level; l && !g_father; l = l->get_next_level())
        for (Creature* c = l->creatures; c; c = c->next)
            if (c->type == CREATURE_YOU) {
                g_father = c;
                break;
            }
    if (g_father) return g_father;

    Creature* father = creature_new(CREATURE_YOU);
    g_father = father;
    int x = -1;
    int y = -1;
    if (level->random_walkable_tile(&x, &y, true)) {
        father->x = x;
        father->y = y;
    }
    level->add_creature(father);
    return father;
}
