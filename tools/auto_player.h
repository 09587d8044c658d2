#pragma once
// The auto-player: plays one game as the father through the real game code,
// on a scripted terminal, typing only the keys a player types (steps, rest,
// g, d and v, and the answers to the game's questions). The keys it typed,
// with the same seed, replay the same game in the real program.
#include <cstdint>
#include <string>

struct AutoPlaySetup {
    std::string map_path;  // the map file to play; empty for a random map
    int size = 0;          // a random map's size index, rivers and fires
    int rivers = 1;
    int fires = 1;
    uint32_t seed = 1;
    std::string text_path;  // the text database, copied into the game home
    std::string dict_path;  // the piece dictionary, likewise
    int max_turns = 5000;
    bool trace = false;  // each new dam plan and the last messages, on the error stream
};

struct AutoPlayResult {
    bool won = false;
    bool father_died = false;
    int turns = 0;
    int score = 0;         // the score the game showed when the win was declared
    int rocks_placed = 0;  // rocks the father dropped
    int start_score = 0;   // the score of the untouched map: all its land saved
    int children_lost = 0;
    bool dammed_at_start = false;
    int land = 0;           // tiles that water could flood, at the start
    int flooded_alone = 0;  // of those, the ones flooded in 1000 turns left alone
    std::string keys;       // every key typed, the setup's answers first
};

// Plays the game in a scratch game home that holds only the given map (or
// dictionary), started with the seed as the game's --seed option starts it.
AutoPlayResult auto_play(const AutoPlaySetup& setup);
