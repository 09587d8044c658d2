/*
 * Paints the part of the level that lies in the view rectangle, one screen cell per tile. set_view
 * stores that rectangle and every drawing routine reads it back to turn map coordinates into
 * screen cells. draw_map_view paints in layers, terrain, items, then creatures, so that a later
 * layer covers an earlier one; it leaves scr_refresh to its caller. The animations draw the whole
 * view, put their symbols on top, refresh, and finish with a clean redraw. look_report describes
 * one tile in messages, and draw_overview shows the level condensed into a given rectangle.
 */
#include <cstdlib>
#include <vector>

#include "base/distribution.h"
#include "base/int_grid.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "display/screen.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/overview.h"
#include "world/terrain.h"

namespace {

int max_of(int a, int b) {
    return a > b ? a : b;
}
int min_of(int a, int b) {
    return a < b ? a : b;
}

bool on_screen(int sx, int sy) {
    return sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT;
}

// Cell of the view that shows tile (x, y); false when the tile lies outside the view.
bool view_cell(const Level& level, int x, int y, int* sx, int* sy) {
    // With view_left 10 and view_screen_x 2, tile x 13 is column 3 of the view and screen column
    // 5. The outputs are written only on success.
    int c = x - level.view_left;
    int r = y - level.view_top;
    if (c < 0 || r < 0 || c >= level.view_width || r >= level.view_height) return false;
    *sx = level.view_screen_x + c;
    *sy = level.view_screen_y + r;
    return true;
}

void put_view_cell(const Level& level, int x, int y, char ch, int colour) {
    int sx = 0;
    int sy = 0;
    // Both tests are needed: a tile can lie inside the view while the view itself hangs over the
    // edge of the screen.
    if (view_cell(level, x, y, &sx, &sy) && on_screen(sx, sy)) scr_set_cell(sx, sy, ch, colour);
}

bool father_swallowed() {
    return g_father && g_father->swallowed;
}

// The view's columns c0 .. c1 - 1 are on the screen, and of those cm0 .. cm1 - 1
// show tiles on the map; the others show the edge terrain, blank.
void draw_terrain(const Level& level) {
    const int c0 = max_of(0, -level.view_screen_x);
    const int c1 = min_of(level.view_width, SCREEN_WIDTH - level.view_screen_x);
    // A view_left of -4 makes column 4 the first on the map. The clamps keep cm0 and cm1 in order
    // even when the view misses the map altogether; the range between them is then empty and the
    // blank loops cover the row.
    const int cm0 = min_of(max_of(c0, -level.view_left), c1);
    const int cm1 = max_of(min_of(c1, level.width - level.view_left), cm0);
    const int edge_colour = terrain_def(TERRAIN_EDGE).colour;
    const int32_t* terrain = level.terrain.data();
    const int32_t* flags = level.tile_flags.data();
    for (int r = 0; r < level.view_height; ++r) {
        const int sy = level.view_screen_y + r;
        if (sy < 0 || sy >= SCREEN_HEIGHT) continue;
        const int y = level.view_top + r;
        const bool on_map = y >= 0 && y < level.height;
        // On a row off the map both bounds are c1, so the first loop blanks the whole row and no
        // tile is read.
        const int from = on_map ? cm0 : c1;
        const int to = on_map ? cm1 : c1;
        for (int c = c0; c < from; ++c) scr_set_cell(level.view_screen_x + c, sy, ' ', edge_colour);
        // Adding column c gives the tile's index: with y 2, width 80 and view_left 5 this is 165,
        // and column 3 reads tile 168. On rows off the map the value is not used.
        const int first = y * level.width + level.view_left;
        for (int c = from; c < to; ++c) {
            const TerrainDef& def = terrain_def(terrain[first + c]);
            scr_set_cell(level.view_screen_x + c, sy, (flags[first + c] & TILE_KNOWN) ? def.symbol : ' ', def.colour);
        }
        for (int c = to; c < c1; ++c) scr_set_cell(level.view_screen_x + c, sy, ' ', edge_colour);
    }
}

void draw_items(const Level& level) {
    // A negative view size becomes an empty grid; the test in the loop then skips every item
    // before counts is touched.
    IntGrid counts(level.view_width > 0 ? level.view_width : 0, level.view_height > 0 ? level.view_height : 0);
    for (const Item* item = level.items; item; item = item->next) {
        int c = item->x - level.view_left;
        int r = item->y - level.view_top;
        if (c < 0 || r < 0 || c >= level.view_width || r >= level.view_height) continue;
        char symbol = ' ';
        int colour = COLOUR_GREY;
        item_glyph(item, &symbol, &colour);
        // A cell holding several items shows the last one in white, so a pile stands out.
        int32_t& count = counts.at(c, r);
        if (count > 0) colour = COLOUR_WHITE;
        ++count;
        put_view_cell(level, item->x, item->y, symbol, colour);
    }
}

void draw_creatures(const Level& level) {
    bool swallowed = father_swallowed();
    for (const Creature* c = level.creatures; c; c = c->next) {
        // Only creatures with this flag are hidden on tiles out of sight; the others show anywhere
        // in the view.
        if ((creature_def(c->type).flags & CF_NEEDS_SIGHT) && !level.is_visible(c->x, c->y)) continue;
        // While the father is swallowed he is the only creature drawn; at other times any
        // swallowed creature is left out.
        if (swallowed && c != g_father) continue;
        if (c->swallowed && c != g_father) continue;
        char symbol = ' ';
        int colour = COLOUR_GREY;
        creature_look(c, &symbol, &colour);
        put_view_cell(level, c->x, c->y, symbol, colour);
    }
}

// The box is kept inside the view so that it never paints over the panels beside it.
void draw_swallowed_box(const Level& level) {
    // Callers must have checked father_swallowed first, as g_father is read here without a test.
    static const char BOX[3][4] = {"/-\\", "| |", "\\-/"};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The middle cell is the father's own, already painted by draw_creatures.
            if (r == 1 && c == 1) continue;
            put_view_cell(level, g_father->x + c - 1, g_father->y + r - 1, BOX[r][c], COLOUR_BROWN);
        }
    }
}

}  // namespace

// Only shows the flight and harms nobody. The missile starts one step away from (x, y) and covers
// at most `range` tiles: with range 3 it visits three, and with 1 or less still the first.
void Level::animate_missile(int x, int y, int range, int dx, int dy, char symbol, int colour) {
    int cx = x + dx;
    int cy = y + dy;
    while (in_bounds(cx, cy)) {
        // Noted before drawing but acted on at the end of the step, so the missile is still shown
        // on the creature's tile. An opaque tile, by contrast, ends the flight undrawn.
        bool hit = creature_at(cx, cy) != nullptr;
        if (!is_transparent(cx, cy)) break;
        if (is_visible(cx, cy)) {
            // Redrawing the view for each frame wipes the symbol off the previous tile.
            draw_map_view();
            put_view_cell(*this, cx, cy, symbol, colour);
            scr_refresh();
            scr_delay(5);
        }
        if (range < 2) break;
        cx += dx;
        cy += dy;
        --range;
        if (hit) break;
    }
    draw_map_view();
    scr_refresh();
}

// The blast is a square of side 2 * radius - 1, so radius 2 covers 3 by 3 tiles. It is painted
// before any damage is dealt, and the damage reaches tiles out of sight too.
void Level::animate_blast(Creature* attacker, int x, int y, int radius, const Distribution& damage, char symbol,
                          int colour) {
    draw_map_view();
    bool any_visible = false;
    for (int ty = y - radius + 1; ty <= y + radius - 1; ++ty) {
        for (int tx = x - radius + 1; tx <= x + radius - 1; ++tx) {
            if (!is_visible(tx, ty)) continue;
            any_visible = true;
            put_view_cell(*this, tx, ty, symbol, colour);
        }
    }
    if (any_visible) scr_refresh();
    for (int ty = y - radius + 1; ty <= y + radius - 1; ++ty) {
        for (int tx = x - radius + 1; tx <= x + radius - 1; ++tx) {
            if (!in_bounds(tx, ty)) continue;
            Creature* victim = creature_at(tx, ty);
            // Each victim gets a sample of its own; the attacker is spared.
            if (victim && victim != attacker) creature_take_damage(victim, attacker, damage.sample());
        }
    }
    // An unseen blast has done its damage by now and needs neither pause nor refresh.
    if (!any_visible) return;
    if (radius > 1) scr_delay(8);
    draw_map_view();
    scr_refresh();
}

void Level::set_view(int screen_x, int screen_y, int width_cells, int height_cells, int centre_x, int centre_y) {
    view_screen_x = screen_x;
    view_screen_y = screen_y;
    // A width of 21 centred on 30 shows tiles 20 to 40; with 20 it shows 20 to 39, one fewer on
    // the right. The view is not held inside the map, as draw_terrain fills whatever lies beyond
    // it.
    view_left = centre_x - width_cells / 2;
    view_top = centre_y - height_cells / 2;
    view_width = width_cells;
    view_height = height_cells;
    draw_map_view();
}

void Level::draw_map_view() {
    draw_terrain(*this);
    if (!father_swallowed()) draw_items(*this);
    draw_creatures(*this);
    if (father_swallowed()) draw_swallowed_box(*this);
}

void Level::fade_view_out() {
    int w = view_width;
    int h = view_height;
    // For a view 21 by 11 this starts at 20 with inner at 10, so the first pass dims just the
    // outermost columns. Both bounds then shrink by one a pass, and a cell stays dim for ten
    // passes before it is blanked.
    int outer = max_of(w, h) / 2 + 10;
    int inner = outer - 10;
    do {
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                int d = max_of(std::abs(c - w / 2), std::abs(r - h / 2));
                int sx = view_screen_x + c;
                int sy = view_screen_y + r;
                // The centre cell has distance 0 and is never changed, so it outlasts the fade.
                if (d <= 0 || !on_screen(sx, sy)) continue;
                if (d >= outer) {
                    scr_set_cell(sx, sy, ' ', COLOUR_GREY);
                } else if (d >= inner) {
                    char ch = ' ';
                    int old_colour = 0;
                    // The character is read back from the screen so that only its colour changes.
                    scr_get_cell(sx, sy, &ch, &old_colour);
                    scr_set_cell(sx, sy, ch, COLOUR_DARK_GREY_2);
                }
            }
        }
        scr_refresh();
        // A key press ends the fade at once and leaves the view partly faded.
        if (key_pending()) return;
        scr_delay(3);
        --outer;
        --inner;
    } while (outer > 0);
}

void Level::look_report(int x, int y) {
    if (!in_bounds(x, y)) return;
    TextBuffer tile = describe_tile(x, y);
    msg_report_text("%S <see> %O.", g_father, tile.text());

    int d = danger_distance(x, y);
    if (d > 499) {
        msg_print("This place is safe.");
    } else {
        msg_print_buffer(text_printf("Danger is %d meter%s away.", d, d == 1 ? "" : "s"));
    }

    Creature* creature = creature_at(x, y);
    if (creature) msg_report_creature("%S <see> %O.", g_father, creature);

    GrowList<Item*> found;
    items_at(x, y, found);
    // Leaving before the sentence is begun keeps a tile without items from printing an unfinished
    // one.
    if (found.size() == 0) return;
    msg_report("%S <see> ", g_father);
    for (int i = 0; i < found.size(); ++i) {
        if (i > 0) msg_print(", ");
        msg_print_buffer(item_name(found.at(i), true));
    }
    msg_print(".");
}

void Level::draw_overview(int screen_x, int screen_y, int cells_wide, int cells_high) const {
    // Clears the margins that a smaller grid leaves around itself; an empty level ends as this
    // blank rectangle.
    scr_fill(screen_x, screen_y, cells_wide, cells_high, ' ', COLOUR_GREY);
    if (width <= 0 || height <= 0) return;
    const OverviewGrid grid = overview_grid(width, height, cells_wide, cells_high);
    const std::vector<OverviewCell> cells = overview_cells(*this, grid);
    // A level smaller than the rectangle sits in its middle.
    int left = screen_x + (cells_wide - grid.columns) / 2;
    // With 24 cells and 17 rows, 3 cells stay free above and 4 below.
    int top = screen_y + (cells_high - grid.rows) / 2;
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const OverviewCell& cell = cells[static_cast<size_t>(row) * grid.columns + column];
            scr_set_cell(left + column, top + row, cell.symbol, cell.father ? COLOUR_INVERSE : cell.colour);
        }
    }
}
