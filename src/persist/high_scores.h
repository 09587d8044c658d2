#pragma once
#include <string>

#include "base/data_paths.h"
#include "base/text_buffer.h"

constexpr int HIGHSCORE_LINE_MAX = 99;

void highscore_load();
void highscore_load_file(const char* path);
// Rewrites the file; a failure is reported in the message panel.
void highscore_save();
// The same to any path, quietly: false, with the reason in words, on failure.
// A symbolic link at `path` is written through to the regular file it leads to.
bool highscore_save_file(const char* path, std::string* reason = nullptr);
void highscore_show();
int highscore_best(const TextBuffer& map_name);
void highscore_record(const TextBuffer& map_name, int score);
int highscore_count();
TextBuffer highscore_name(int i);
int highscore_score(int i);
