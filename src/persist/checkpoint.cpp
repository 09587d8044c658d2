#include "persist/checkpoint.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/turn_clock.h"
#include "persist/save_game.h"

namespace {
int g_checkpoint_turn = 0;
}  // namespace

bool checkpoint_write(Level* first) {
    g_checkpoint_turn = turn_number();
    return save_game_to(first, CHECKPOINT_FILE_NAME);
}

void checkpoint_after_turn(Level* first) {
    // The difference, not the remainder: watching the water moves the clock fifty
    // turns at once. A clock behind the last checkpoint was reset since.
    int since = turn_number() - g_checkpoint_turn;
    if (since >= CHECKPOINT_TURNS || since < 0) checkpoint_write(first);
}

void checkpoint_remove() {
    std::remove(CHECKPOINT_FILE_NAME);
}

bool checkpoint_exists() {
    struct stat info;
    return lstat(CHECKPOINT_FILE_NAME, &info) == 0;
}
