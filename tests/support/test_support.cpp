/*
 * Runs the screen layer and message panel for tests without a terminal: one scripted backend
 * supplies the keys, and helpers read what was drawn back as plain text. start_scripted_screen
 * installs that backend before the screen layer starts, and push_keys and push_key then add input
 * to the same object. The file helpers open in binary mode, so what write_file stores comes back
 * from read_file byte for byte.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "display/screen.h"
#include "display/scripted_backend.h"
#include "display/text_panel.h"
#include "text/message.h"

namespace {
// Static storage keeps the address handed to scr_set_backend valid after start_scripted_screen
// returns.
ScriptedBackend g_scripted_terminal;
}  // namespace

void start_scripted_screen(const std::string& keys, int columns, int lines) {
    g_scripted_terminal.reset(keys, columns, lines);
    scr_set_backend(&g_scripted_terminal);
    scr_init();
}

void push_keys(const std::string& keys) {
    g_scripted_terminal.push_keys(keys);
}
void push_key(int key) {
    g_scripted_terminal.push_key(key);
}

std::vector<std::string> screen_text() {
    std::vector<std::string> rows;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        std::string row;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            char ch;
            int colour;
            scr_get_cell(x, y, &ch, &colour);
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// Lines up to the last one holding text or the cursor, so a test sees where
// the next message would go without the panel's empty tail.
std::string message_panel_text() {
    // Starting at the cursor's row keeps an empty line it rests on. With the cursor on row 2 and
    // text on row 4, last becomes 4 and five lines come back.
    int last = g_msg_panel.cursor_row();
    for (int row = g_msg_panel.height() - 1; row > last; --row) {
        if (g_msg_panel.line(row)[0] != '\0') {
            last = row;
            break;
        }
    }
    std::string text;
    for (int row = 0; row <= last; ++row) {
        if (row > 0) text += '\n';
        text += g_msg_panel.line(row);
    }
    return text;
}

void reset_messages() {
    g_msg_panel.clear();
    msg_set_panel(&g_msg_panel);
    // Any printed message clears the prompt flag, even an empty one.
    msg_print("");
}

std::string fixture_path(const std::string& name) {
    return std::string(BROOKVIGIL_FIXTURES) + "/" + name;
}

std::string temp_path(const std::string& name) {
    return testing::TempDir() + std::to_string(getpid()) + "-" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty, so callers can't tell it from an empty file.
    if (!in) return "";
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}
