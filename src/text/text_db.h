#pragma once
#include <cstdio>

#include "base/text_buffer.h"

constexpr int TEXT_LINE_MAX = 499;

// Reads TEXT_DB_FILE_NAME (or the given path) into the keyed table; a missing file leaves it empty.
void text_load();
void text_load_file(const char* path);
void text_load_stream(std::FILE* stream);
void text_free();
TextBuffer text_get(const char* key);
TextBuffer text_get2(const char* section, const char* name);
int text_entry_count();
