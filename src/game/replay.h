#pragma once
#include <string>

// Plays the recording at `path` back in a private game home of its own, which
// is removed afterwards: the player's files are neither read nor written. In
// the terminal, `delay_ms` per turn; with `check`, through no terminal at full
// speed, printing how the game ended in one line. Returns the exit status:
// 0 when the replay ran to the end of the recording (or the viewer stopped it).
int replay_recording(const std::string& path, bool check, int delay_ms);
