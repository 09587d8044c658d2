#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "mapio/legend.h"
#include "mapio/legend_expansion.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool ends_sentence(char c) {
    return c == '.' || c == '!' || c == '?' || c == '"';
}

void report(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

// Hands out the file's lines one at a time from a fixed buffer, copying each into the
// map text. A line that does not fit ends the file there.
class MapLineReader {
public:
    MapLineReader(std::FILE* stream, std::string& text) : stream_(stream), text_(text) {}
    const char* next();
    // A map already refused need not keep its text.
    void drop_text() {
        keep_text_ = false;
        text_.clear();
    }

private:
    std::FILE* stream_;
    std::string& text_;
    bool ended_ = false;
    bool keep_text_ = true;
    char line_[MAP_LINE_MAX + 2];
};

const char* MapLineReader::next() {
    if (ended_ || !stream_) return nullptr;
    int n = 0;
    int c;
    bool too_long = false;
    while ((c = std::getc(stream_)) != EOF && c != '\n') {
        if (n == MAP_LINE_MAX + 1) {
            too_long = true;
            break;
        }
        line_[n++] = static_cast<char>(c);
    }
    // A carriage return closing a line of full length belongs to the line end.
    if (n == MAP_LINE_MAX + 1 && line_[MAP_LINE_MAX] != '\r') too_long = true;
    if (too_long || (c == EOF && n == 0)) {
        ended_ = true;
        return nullptr;
    }
    line_[n] = '\0';
    char* cut = std::strchr(line_, '\r');
    if (cut) *cut = '\0';
    if (keep_text_) {
        text_.append(line_);
        text_.push_back('\n');
    }
    return line_;
}

void append_intro_line(std::string& intro, const char* line) {
    size_t k = 0;
    while (is_blank(line[k])) ++k;
    if (line[k] == '\0') {
        intro += "\n\n";
        return;
    }
    // Deeper indentation starts a new line and keeps what lies beyond the fourth column.
    if (k > 4) {
        intro.push_back('\n');
        k = 4;
    }
    if (!intro.empty() && intro.back() != '\n') intro += ends_sentence(intro.back()) ? "  " : " ";
    intro += line + k;
}

// Reads the lines after "Intro:"; returns the line that ended the section, or null at the end.
const char* read_intro(MapLineReader& reader, TextBuffer& intro_text) {
    std::string intro;
    const char* line;
    while ((line = reader.next()) && (line[0] == '\0' || is_blank(line[0]))) append_intro_line(intro, line);
    intro_text.assign(intro.c_str());
    return line;
}

// The rows of every frame read so far. Rows past the size a level may have are
// counted but not kept, so a hostile file cannot make the reader hold it all.
struct FrameRows {
    std::vector<std::string> rows;
    int64_t kept_cells = 0;
    bool too_large = false;
};

// Reads the rows below a frame top; returns the frame's width.
int read_frame(MapLineReader& reader, const char* top, FrameRows& frame) {
    int width = 0;
    while (top[1 + width] == '-') ++width;
    if (top[1 + width] != '+') report("Map does not have proper bounded map.");
    const char* line;
    while ((line = reader.next()) && line[0] != '+') {
        if (!frame.too_large &&
            (frame.rows.size() >= static_cast<size_t>(LEVEL_SIDE_MAX) || frame.kept_cells + width > LEVEL_CELLS_MAX)) {
            frame.too_large = true;
            reader.drop_text();
        }
        if (frame.too_large) continue;
        if (line[0] != '|') report("Map line missing | prefix.");
        size_t length = std::strlen(line);
        if (length < static_cast<size_t>(width) + 2 || line[width + 1] != '|') report("Map line too short!");
        size_t available = length > 0 ? length - 1 : 0;
        size_t kept = available < static_cast<size_t>(width) ? available : static_cast<size_t>(width);
        frame.rows.emplace_back(length > 0 ? line + 1 : line, kept);
        frame.kept_cells += width;
    }
    return width;
}

bool is_comment(const char* line) {
    return line[0] == '#' && line[1] == ' ';
}

bool is_legend_line(const char* line) {
    return line[0] != '\0' && line[1] == ':';
}

bool is_frame_top(const char* line) {
    return line[0] == '+' && line[1] == '-';
}

void add_legend_line(Legend& legend, const char* line) {
    const char* description = line + 2;
    while (is_blank(*description)) ++description;
    LegendEntry entry;
    entry.symbol = line[0];
    entry.description.assign(description);
    legend.append(entry);
}

}  // namespace

bool Level::read_map_stream(std::FILE* stream) {
    std::string text;
    MapLineReader reader(stream, text);
    Legend legend;
    FrameRows frame;
    TextBuffer intro = intro_text;
    int frame_width = 0;
    const char* line = reader.next();
    while (line) {
        if (std::strncmp(line, "Intro:", 6) == 0) {
            line = read_intro(reader, intro);
            if (!line) break;
        }
        if (is_comment(line)) {
        } else if (is_legend_line(line)) {
            add_legend_line(legend, line);
        } else if (is_frame_top(line)) {
            frame_width = read_frame(reader, line, frame);
        }
        line = reader.next();
    }
    if (frame_width == 0) return false;
    const int64_t rows = static_cast<int64_t>(frame.rows.size());
    if (frame.too_large || rows * frame_width > LEVEL_CELLS_MAX) {
        std::fprintf(stderr, "Map too large: a map may hold at most %d cells in at most %d rows.\n", LEVEL_CELLS_MAX,
                     LEVEL_SIDE_MAX);
        return false;
    }
    intro_text = intro;
    map_text.assign(text.c_str());
    resize(frame_width, static_cast<int>(rows));
    CompiledLegend compiled(legend);
    Budget left{MAP_FILE_TOKENS_MAX, MAP_FILE_THINGS_MAX};
    for (int y = 0; y < height && left.tokens > 0 && left.things > 0; ++y) {
        const std::string& row = frame.rows[y];
        // Cells missing from a short row stay edge with nothing on them.
        int cells = static_cast<int>(row.size()) < width ? static_cast<int>(row.size()) : width;
        for (int x = 0; x < cells && left.tokens > 0 && left.things > 0; ++x) {
            Budget limit{std::min(left.tokens, MAP_CELL_TOKENS_MAX), std::min(left.things, MAP_CELL_TOKENS_MAX)};
            CellResult cell = compiled.expand(*this, x, y, row[x], limit);
            left.tokens -= cell.used.tokens;
            left.things -= cell.used.things;
            // A cell cut off by the map's bound is told by the map's own line below.
            bool map_bound = cell.over_budget && (left.tokens <= 0 || left.things <= 0);
            if (cell.stopped && !map_bound) report(cell.stopped);
        }
    }
    if (left.tokens <= 0 || left.things <= 0) report("Map legend makes too much: the rest of the map is left empty.");
    invalidate_caches();
    return true;
}

void Level::load_map_stream(std::FILE* stream) {
    if (read_map_stream(stream)) return;
    report("No map segment found!");
    scr_shutdown();
    std::exit(0);
}

void Level::load_map_file(const char* path) {
    std::FILE* stream = path ? std::fopen(path, "r") : nullptr;
    data_file_opened(path, stream);
    load_map_stream(stream);
    if (stream) std::fclose(stream);
}
