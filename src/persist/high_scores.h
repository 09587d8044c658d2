#pragma once
#include "base/text_buffer.h"

constexpr const char* HIGHSCORE_FILE_NAME = "../rooms/highscore.txt";
constexpr int HIGHSCORE_LINE_MAX = 99;

void highscore_load();
void highscore_load_file(const char* path);
void highscore_save();
bool highscore_save_file(const char* path);
void highscore_show();
int highscore_best(const TextBuffer& map_name);
void highscore_record(const TextBuffer& map_name, int score);
int highscore_count();
TextBuffer highscore_name(int i);
int highscore_score(int i);
