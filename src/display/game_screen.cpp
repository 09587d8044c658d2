/*
 * Draws the title line and the panels, and switches between the normal view and a dialog. Drawing
 * goes through ui_draw_panels, which refills the status panel from the level, draws the panels and
 * refreshes the terminal; while g_dialog_mode is set it draws the dialog panel alone. Opening or
 * closing a dialog redirects messages and changes that flag before redrawing.
 */
#include "display/game_screen.h"

#include <cstring>

#include "base/text_buffer.h"
#include "creature/creature.h"
#include "display/colour.h"
#include "display/screen.h"
#include "display/screen_layout.h"
#include "display/text_panel.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

bool g_dialog_mode = false;

namespace {

struct StatusRow {
    int type;
    int row;
};
// Each entry takes two lines, so rows step by two. They must follow the order here: text advances
// by newlines, while colour is set by row.
const StatusRow FAMILY_ROWS[] = {
    {CREATURE_YOU, 0},
    {CREATURE_PRIMUS, 2},
    {CREATURE_DEUCE, 4},
    {CREATURE_TREO, 6},
};

const BehaviourStateDef& state_def(const Creature* c) {
    int state = creature_state(c);
    // A state outside the table, such as -1 or STATE_COUNT, is shown as idle instead of being read
    // out of bounds.
    return BEHAVIOUR_STATE_TABLE[state >= 0 && state < STATE_COUNT ? state : STATE_IDLE];
}

void write_living_entry(int type, const Creature* creature, int row) {
    TextBuffer line;
    if (type == CREATURE_YOU) {
        line.assign_literal(creature_def(type).name);
    } else {
        const BehaviourStateDef& state = state_def(creature);
        line.format("%s, %s", creature_def(type).name, state.name);
        g_status_panel.set_colour(0, row, 35, 1, state.colour);
    }
    g_status_panel.write(line);
    g_status_panel.newline();
    TextBuffer carried = creature->items ? item_name(creature->items, true) : TextBuffer::literal("nothing");
    g_status_panel.write(text_printf("  Carrying %s", carried.text()));
}

void write_missing_entry(int type, const Level* level, int row) {
    // Stays empty for a creature not marked in had_creature; the newline below is still written,
    // so later entries keep their rows.
    TextBuffer line;
    if (type == CREATURE_YOU)
        line.assign_literal("You are dead.");
    else if (level && type >= 0 && type < CREATURE_TYPE_COUNT && level->had_creature[type])
        line.format("%s is dead.", creature_def(type).name);
    g_status_panel.set_colour(0, row, 35, 1, COLOUR_GREY);
    g_status_panel.write(line);
    g_status_panel.newline();
}

}  // namespace

void ui_draw_title(const Level* level) {
    scr_fill(0, 0, SCREEN_WIDTH, 1, ' ', COLOUR_ON_BLUE);
    TextBuffer name;
    if (level && level->map_name.non_empty())
        name = level->map_name;
    else
        name.assign_literal("Random Map");
    // A name of 11 characters starts 5 columns left of the centre; one too long for that starts at
    // column 0.
    int x = MAP_VIEW_CENTRE_X - name.length() / 2;
    scr_write(x > 0 ? x : 0, 0, name.text(), COLOUR_ON_BLUE);
}

void ui_draw_map_view(Level& level, int centre_x, int centre_y) {
    level.set_view(MAP_VIEW.x, MAP_VIEW.y, MAP_VIEW.width, MAP_VIEW.height, centre_x, centre_y);
}

void ui_draw_panels(const Level* level) {
    if (!level && g_father) level = g_father->level;
    if (g_dialog_mode) {
        g_dialog_panel.draw();
        scr_refresh();
        return;
    }
    if (level) ui_fill_status(level);
    g_msg_panel.draw();
    g_status_panel.draw();
    scr_refresh();
}

void ui_fill_status(const Level* level) {
    g_status_panel.clear();
    const int family = static_cast<int>(sizeof(FAMILY_ROWS) / sizeof(FAMILY_ROWS[0]));
    for (int i = 0; i < family; ++i) {
        const StatusRow& entry = FAMILY_ROWS[i];
        const Creature* creature = nullptr;
        if (entry.type == CREATURE_YOU)
            creature = g_father;
        else if (level)
            creature = level->find_creature(entry.type);
        ui_status_entry(entry.type, level, creature, entry.row);
        // Living and missing entries both stop on their second line, so this moves to the next
        // entry's first row.
        if (i < family - 1) g_status_panel.newline();
    }
}

void ui_status_entry(int type, const Level* level, const Creature* creature, int row) {
    if (creature)
        write_living_entry(type, creature, row);
    else
        write_missing_entry(type, level, row);
}

void ui_open_dialog() {
    msg_set_panel(&g_dialog_panel);
    scr_fill(DIALOG_FRAME.x, DIALOG_FRAME.y, DIALOG_FRAME.width, DIALOG_FRAME.height, ' ', COLOUR_ON_RED);
    // Must be set before ui_draw_panels, which would otherwise draw the message and status panels
    // instead.
    g_dialog_mode = true;
    g_dialog_panel.clear();
    ui_draw_panels(nullptr);
}

void ui_clear_screen() {
    scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, ' ', COLOUR_ON_BLUE);
    scr_fill(MAP_VIEW.x, MAP_VIEW.y, MAP_VIEW.width, MAP_VIEW.height, ' ', COLOUR_GREY);
}

void ui_close_dialog() {
    msg_set_panel(&g_msg_panel);
    g_dialog_mode = false;
    // Blanks the title and map view too; only the panels are drawn again here.
    ui_clear_screen();
    ui_draw_panels(nullptr);
}

bool ui_ask_yes_no(bool default_yes) {
    ui_draw_panels(nullptr);
    int key = key_get(true);
    // A hangup is no answer, least of all the default one.
    if (key == KEYCODE_QUIT_SIGNAL) return false;
    // With a yes default, Enter or any other key but N means yes; a no default needs an explicit
    // Y.
    if (default_yes) return key != 'N' && key != 'n';
    return key == 'Y' || key == 'y';
}
