#pragma once
#include <string>

// The files a game keeps beside the save in the working folder: what a crash
// left half-written, and damaged or declined games kept for the player.

// Removes the saver's temporary files of the save and the checkpoint. When there
// is no save and the newest of them holds a whole game newer than the checkpoint,
// it becomes the checkpoint instead. Returns how many files were removed.
int save_folder_clean_up();

// Renames `path` to `path.suffix`, or `path.suffix.1`, `.2`, ... when that is
// taken, never replacing anything; the name it got goes to `moved_to`.
bool save_folder_move_aside(const char* path, const char* suffix, std::string* moved_to);
