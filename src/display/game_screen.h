#pragma once

class Level;

extern bool g_dialog_mode;

void ui_draw_title(const Level* level);
// Draws the level into the map view, centred on the tile (centre_x, centre_y).
void ui_draw_map_view(Level& level, int centre_x, int centre_y);
void ui_draw_panels(const Level* level);
void ui_fill_status(const Level* level);
void ui_status_entry(int type, const Level* level, const struct Creature* creature, int row);
// The blue screen with an empty map view, as the game's windows sit on it.
void ui_clear_screen();
void ui_open_dialog();
void ui_close_dialog();
// False after a hangup whatever the default: the caller finds the quit flag raised.
bool ui_ask_yes_no(bool default_yes);
