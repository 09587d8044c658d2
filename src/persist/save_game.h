#pragma once
#include <cstdio>

#include "base/data_paths.h"
#include "base/text_buffer.h"

class Level;
struct Creature;
struct Item;

// Writes through a temporary file renamed over the save only when every write
// succeeded; false (and the old file untouched) on any failure, with errno telling
// why when a system call failed.
bool save_game(Level* first);
bool save_game_to(Level* first, const char* path);
// Null when there is no file or it cannot be read; `damaged` tells the two apart.
Level* load_game(bool* damaged = nullptr);
Level* load_game_from(const char* path, bool* damaged);
Level* load_game_stream(std::FILE* stream, bool* damaged);
// Whether the file holds a whole game the loader takes; it loads nothing and greets nobody.
bool saved_game_is_whole(const char* path);

Creature* creature_load(std::FILE* stream);
Item* item_load(std::FILE* stream);
bool text_save(std::FILE* stream, const TextBuffer& text);
bool text_load(std::FILE* stream, TextBuffer& text);
