#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

// The rows go inside a frame as wide as the first row; the legend lines follow it,
// exactly as a map file would hold them, and the text is read by the map reader.
Level* make_level(const std::vector<std::string>& rows, const std::vector<std::string>& legend) {
    size_t width = rows.empty() || rows[0].empty() ? 1 : rows[0].size();
    std::string border = "+" + std::string(width, '-') + "+\n";
    std::string text = border;
    for (const std::string& row : rows) text += "|" + row + "|\n";
    text += border;
    for (const std::string& line : legend) text += line + "\n";

    std::FILE* stream = std::tmpfile();
    if (!stream) return nullptr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    Level* level = new Level();
    level->load_map_stream(stream);
    std::fclose(stream);
    return level;
}
