/*
 * Sets up and tears down a temporary directory tree around a game run, with root marking whether
 * there is anything to undo.
 */
#include "game_home.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "creature/creature.h"
#include "display/screen.h"
#include "display/text_panel.h"
#include "game/game_loop.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/level.h"

namespace fs = std::filesystem;

bool GameHome::enter(const std::string& text) {
    char pattern[] = "/tmp/brookvigil_home_XXXXXX";
    // mkdtemp writes the final name over the X's, so pattern must be a writable array.
    if (!mkdtemp(pattern)) return false;
    root = pattern;
    rooms = root + "/rooms";
    saves = root + "/saves";
    std::error_code error;
    fs::create_directory(rooms, error);
    fs::create_directory(saves, error);
    if (!text.empty()) fs::copy_file(text, root + "/text.txt", error);
    old_cwd_ = fs::current_path().string();
    return !error && chdir(saves.c_str()) == 0;
}

void GameHome::leave() {
    // An empty root makes a repeated call, such as the destructor's after an explicit leave, do
    // nothing.
    if (root.empty()) return;
    delete g_current_level;
    g_current_level = nullptr;
    g_father = nullptr;
    text_free();
    msg_set_panel(&g_msg_panel);
    scr_clear_quit_signal();
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) old_cwd_.clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    root.clear();
}
