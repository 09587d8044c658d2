#pragma once

class Level;

// A copy of the game in progress in the saved-game format, so that a crash, a
// kill or a power cut loses at most the last few turns. It is written at the
// resume, when a new map starts and every CHECKPOINT_TURNS turns, and removed
// whenever a game ends normally.
constexpr const char* CHECKPOINT_FILE_NAME = "brookvigil.checkpoint";
constexpr int CHECKPOINT_TURNS = 100;

// Writes the checkpoint now, as the save is written; false when it could not be.
bool checkpoint_write(Level* first);
// Writes it when CHECKPOINT_TURNS turns have passed since the last one.
void checkpoint_after_turn(Level* first);
void checkpoint_remove();
bool checkpoint_exists();
