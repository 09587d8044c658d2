#pragma once
#include <string>

#include "base/text_buffer.h"

// Map files written into the rooms folder by the map-export command.

// True when anything, a symbolic link included, has the name `path`.
bool map_file_exists(const std::string& path);
// Writes `text` as the file at `path`, in the folder `rooms`, whole or not at
// all: on failure the old file is as it was and `reason` says why in words.
bool map_file_write(const std::string& path, const char* rooms, const TextBuffer& text, std::string* reason);
