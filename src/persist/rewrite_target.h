#pragma once
#include <cstdio>
#include <functional>
#include <string>

// Where a rewrite of the file at `path` goes. A symbolic link is followed to its
// file, so that a shared file keeps its link, but only to a regular file in a
// folder that may be written and, when `within` is not null, that lies inside
// the folder `within`. Anything else at `path` is the target itself.
// False, with the reason in words, when the link may not be followed.
bool rewrite_target(const std::string& path, const char* within, std::string* target, std::string* reason);

// Gives the new file `stream` the permissions of the file `target` it is to
// replace, so that a file shared through its group stays writable for the group.
void rewrite_keep_mode(std::FILE* stream, const std::string& target);

// Replaces `target` whole with what `write` puts into the stream, through a
// temporary file and with the quit signals held, keeping the old file's mode.
// False, with the reason in words, when the old file had to stay.
bool rewrite_file(const std::string& target, const std::function<bool(std::FILE*)>& write, std::string* reason);
