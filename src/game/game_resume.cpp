#include "game/game_resume.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text_buffer.h"
#include "display/game_screen.h"
#include "persist/checkpoint.h"
#include "persist/save_folder.h"
#include "persist/save_game.h"
#include "text/message.h"

namespace {

// A file the loader refused is kept for the player under a name of its own, so
// that no later save can replace it. Something else in its place (a folder) is
// no game, and no save can replace it either: saving says why.
void move_damaged_aside(const char* path, const char* what) {
    std::string moved_to;
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && save_folder_move_aside(path, "damaged", &moved_to))
        msg_print_buffer(text_printf("%s could not be read: it was moved to %s.\n", what, moved_to.c_str()));
    else
        msg_print_buffer(text_printf("%s could not be read.\n", what));
}

// The resumed game's only copy is the checkpoint from now on; the save goes, so
// that it is resumed once.
Level* resume_save(Level* level) {
    checkpoint_write(level);
    if (std::remove(SAVE_FILE_NAME) != 0 && errno != ENOENT)
        msg_print_buffer(
            text_printf("The saved game could not be deleted (%s): it will be offered again.\n", std::strerror(errno)));
    return level;
}

Level* offer_checkpoint() {
    msg_print("The last game did not end cleanly.  Resume it from its checkpoint? (Y/n)\n");
    if (!ui_ask_yes_no(true)) {
        std::string moved_to;
        if (save_folder_move_aside(CHECKPOINT_FILE_NAME, "declined", &moved_to))
            msg_print_buffer(text_printf("The checkpoint was kept as %s.\n", moved_to.c_str()));
        return nullptr;
    }
    bool damaged = false;
    Level* level = load_game_from(CHECKPOINT_FILE_NAME, &damaged);
    if (!level) {
        if (damaged) move_damaged_aside(CHECKPOINT_FILE_NAME, "The checkpoint");
        return nullptr;
    }
    checkpoint_write(level);
    return level;
}

}  // namespace

Level* resume_game() {
    save_folder_clean_up();
    bool damaged = false;
    Level* level = load_game(&damaged);
    if (level) return resume_save(level);
    if (damaged) move_damaged_aside(SAVE_FILE_NAME, "The saved game");
    if (checkpoint_exists()) return offer_checkpoint();
    return nullptr;
}
