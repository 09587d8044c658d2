/*
 * Declares a text area that holds its own rows, colours and cursor apart from the screen. Callers
 * write into it and then call draw to copy it into the screen cells; the pause and the prompt draw
 * by themselves. Rows are terminated strings at a fixed distance in one block, so line can hand
 * out a pointer straight into it.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text_buffer.h"

// A rectangle of word-wrapped, scrolling text lines on the screen. Colours belong
// to the cells, not to the text, so they stay put when the text scrolls.
class TextPanel {
public:
    TextPanel(int width, int height);

    void set_position(int x, int y);
    void clear();
    void set_colour(int x, int y, int w, int h, int colour);
    void draw() const;
    void write(const char* text, int lines_since_more = 0);
    void write(const TextBuffer& text, int lines_since_more = 0) { write(text.text(), lines_since_more); }
    void newline();
    void scroll();
    int more();
    void prompt(const char* text, char* buf, int maxlen);

    int width() const { return width_; }
    int height() const { return height_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    const char* line(int row) const { return &lines_[static_cast<size_t>(row) * (width_ + 10)]; }
    int colour_at(int col, int row) const { return colours_[static_cast<size_t>(row) * width_ + col]; }

private:
    char* line_data(int row) { return &lines_[static_cast<size_t>(row) * (width_ + 10)]; }
    void end_line_at(int col);
    void write_text(const char* text, int lines_since_more, bool paging);

    std::vector<char> lines_;
    std::vector<int32_t> colours_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_;
    int32_t height_;
    // Stays between 0 and height - 1: newline scrolls when it would go past the last row.
    int32_t cursor_row_ = 0;
    int32_t cursor_col_ = 0;
    int32_t indent_ = 0;
    // Columns kept free at the right: a 27-wide panel takes 26 characters before it wraps.
    int32_t right_margin_ = 1;
};

extern TextPanel g_msg_panel;
extern TextPanel g_status_panel;
extern TextPanel g_dialog_panel;
