#pragma once

constexpr const char* LOCK_FILE_NAME = "brookvigil.lock";

enum LockResult {
    LOCK_TAKEN,       // this process holds the game home now
    LOCK_REFUSED,     // another running game holds it
    LOCK_UNAVAILABLE  // no lock can be had here (a folder nothing can be written to)
};

// Takes the advisory lock on the lock file of the game home (in the working
// folder). The kernel drops it when the process ends, however it ends, so a
// crash never leaves a stale lock. Taking it again while held is a no-op.
LockResult game_home_lock(const char* path = LOCK_FILE_NAME);
void game_home_unlock();
