/*
 * Wraps text into fixed rows, keeps it in memory and copies it to the screen cells when asked.
 * Writing changes the panel's rows and cursor, and the screen cells follow when draw runs, either
 * from the caller or from the pause in more. Text flows from write through write_text to newline,
 * which scrolls when the cursor passes the last row. The three global panels take their sizes from
 * the layout but start at position 0, 0, so set_position has to place them before they are drawn.
 */
#include "display/text_panel.h"

#include <cstring>

#include "display/colour.h"
#include "display/screen.h"
#include "display/screen_layout.h"

TextPanel g_msg_panel(MESSAGE_PANEL.width, MESSAGE_PANEL.height);
TextPanel g_status_panel(STATUS_PANEL.width, STATUS_PANEL.height);
TextPanel g_dialog_panel(DIALOG_PANEL.width, DIALOG_PANEL.height);

// Rows are width + 10 characters apart, which leaves room for the terminator after a full line;
// the colours have no such slack.
TextPanel::TextPanel(int width, int height)
    : lines_(static_cast<size_t>(height) * (width + 10), '\0'),
      colours_(static_cast<size_t>(height) * width, COLOUR_GREY),
      width_(width),
      height_(height) {}

void TextPanel::set_position(int x, int y) {
    x_ = x;
    y_ = y;
}

void TextPanel::clear() {
    for (int row = 0; row < height_; ++row) line_data(row)[0] = '\0';
    cursor_row_ = 0;
    cursor_col_ = 0;
}

// The rectangle is clipped to the panel: x = -2 with w = 5 colours columns 0 to 2, and one wholly
// outside colours nothing.
void TextPanel::set_colour(int x, int y, int w, int h, int colour) {
    int left = x < 0 ? 0 : x;
    int top = y < 0 ? 0 : y;
    int right = x + w > width_ ? width_ : x + w;
    int bottom = y + h > height_ ? height_ : y + h;
    for (int row = top; row < bottom; ++row)
        for (int col = left; col < right; ++col) colours_[static_cast<size_t>(row) * width_ + col] = colour;
}

void TextPanel::draw() const {
    for (int row = 0; row < height_; ++row) {
        int screen_y = y_ + row;
        if (screen_y < 0 || screen_y >= SCREEN_HEIGHT) continue;
        const char* text = line(row);
        bool in_text = true;
        for (int col = 0; col < width_; ++col) {
            // Bytes after the terminator may be left over from earlier text, so the rest of the
            // row is drawn as blanks.
            if (in_text && text[col] == '\0') in_text = false;
            int screen_x = x_ + col;
            if (screen_x < 0 || screen_x >= SCREEN_WIDTH) continue;
            scr_set_cell(screen_x, screen_y, in_text ? text[col] : ' ', colour_at(col, row));
        }
    }
}

void TextPanel::end_line_at(int col) {
    line_data(cursor_row_)[col] = '\0';
}

void TextPanel::newline() {
    ++cursor_row_;
    // scroll also moves the cursor row back by one, so it ends on the last row, now empty.
    if (cursor_row_ >= height_) scroll();
    cursor_col_ = 0;
    char* text = line_data(cursor_row_);
    for (int i = 0; i < indent_ && cursor_col_ < width_; ++i) text[cursor_col_++] = ' ';
    text[cursor_col_] = '\0';
}

void TextPanel::scroll() {
    // Source and target overlap, hence memmove.
    if (height_ > 1) memmove(line_data(0), line_data(1), static_cast<size_t>(height_ - 1) * (width_ + 10));
    line_data(height_ - 1)[0] = '\0';
    if (cursor_row_ > 0) --cursor_row_;
}

void TextPanel::write(const char* text, int lines_since_more) {
    write_text(text, lines_since_more, true);
}

void TextPanel::write_text(const char* text, int lines_since_more, bool paging) {
    int lines = lines_since_more;
    int start = 0;
    int i = 0;
    // At least one character past the indent, or a too-narrow panel would never advance.
    const int line_capacity = width_ - right_margin_ > indent_ ? width_ - right_margin_ : indent_ + 1;
    // Ends the current line; a wrap also drops the blanks it broke at.
    auto line_done = [&](int resume, bool wrapped) {
        while (wrapped && text[resume] == ' ') ++resume;
        ++lines;
        newline();
        // A 19-row panel pauses after 17 lines, counting those the caller passed in
        // lines_since_more. Panels of one or two rows never pause.
        if (paging && height_ > 2 && lines >= height_ - 2) {
            more();
            lines = 0;
        }
        start = resume;
        i = resume;
    };
    while (text[i] != '\0') {
        char c = text[i];
        if (c == '\n') {
            end_line_at(cursor_col_);
            line_done(i + 1, false);
            continue;
        }
        if (cursor_col_ >= line_capacity) {
            if (c == ' ') {
                end_line_at(cursor_col_);
                line_done(i, true);
                continue;
            }
            // Step back to the start of the word that overflows.
            int word = i;
            int cut = cursor_col_;
            while (word > start && text[word - 1] != ' ') {
                --word;
                --cut;
            }
            if (word > start) {
                // word - 1 is the blank before the word and cut - 1 its column: the line ends
                // there and line_done skips the blank.
                end_line_at(cut - 1);
                line_done(word - 1, true);
            } else if (cut == indent_) {
                // A word longer than the whole line is cut at the margin.
                end_line_at(cursor_col_);
                line_done(i, true);
            } else {
                // The word opens this call's text but follows text of an earlier write on the same
                // line, so it moves whole to the next line.
                end_line_at(cut);
                line_done(word, true);
            }
            continue;
        }
        char* row = line_data(cursor_row_);
        row[cursor_col_] = c;
        row[++cursor_col_] = '\0';
        ++i;
    }
}

int TextPanel::more() {
    // Written without the paging rule, which would otherwise call back here
    // on a panel only three lines tall.
    write_text("-- MORE --\n", 0, false);
    draw();
    scr_refresh();
    return key_get(true);
}

void TextPanel::prompt(const char* text, char* buf, int maxlen) {
    write(text);
    draw();
    // With 27 columns and the cursor at column 2, a maxlen of 30 is cut to 25, the columns that
    // are left.
    int limit = maxlen + cursor_col_ > width_ ? width_ - cursor_col_ : maxlen;
    int col = cursor_col_ < width_ ? cursor_col_ : width_ - 1;
    scr_read_line(x_ + cursor_col_, y_ + cursor_row_, colour_at(col, cursor_row_), buf, limit);
    // The answer becomes part of the panel's own text, so later draws still show it.
    write(buf);
    newline();
}
