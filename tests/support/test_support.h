#pragma once
#include <string>
#include <vector>

#include "world/level.h"

// Builds a level from rows of map symbols and a legend in the map file format,
// e.g. make_level({"~~ ", " @ "}, {"~: water", " : grass", "@: ( ), You"}).
Level* make_level(const std::vector<std::string>& rows, const std::vector<std::string>& legend);

// Installs a scripted terminal of the given size that answers with `keys` and
// starts the screen layer on it; safe to call again in later tests.
void start_scripted_screen(const std::string& keys = "", int columns = 80, int lines = 30);
void push_keys(const std::string& keys);
void push_key(int key);

// The 80x30 cell buffer as 30 lines of text.
std::vector<std::string> screen_text();
// The message panel's lines joined with '\n' (trailing blanks kept).
std::string message_panel_text();
// Clears the message panel and the prompt flag so a test reads only its own messages.
void reset_messages();

std::string fixture_path(const std::string& name);
// A scratch file path of this test process's own: ctest runs the tests of one
// program side by side, so fixed names in the shared temporary folder collide.
std::string temp_path(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
