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
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

// A legend can make one cell, or a whole map, do any amount of work and fill memory
// with things: wide references multiply. Far beyond any drawn map, the expansion
// stops at the bounds of legend.h (a written map may pile a thousand rocks on one
// cell). A cell makes at most as many things as it has tokens; a single expansion,
// as of a piece's cell, has fewer tokens. A chain of references is only as deep as
// the symbols it passes, since a symbol met again while it is being expanded ends
// the cell's expansion.
constexpr int64_t SYMBOL_TOKENS_MAX = 256;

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

bool token_is(const char* token, size_t length, const char* name) {
    size_t i = 0;
    while (i < length && name[i] == token[i]) ++i;
    return i == length && name[i] == '\0';
}

// What an expansion may still do: tokens handled and creatures or items made.
struct Budget {
    int64_t tokens;
    int64_t things;
};

bool spend(int64_t& left) {
    if (left <= 0) return false;
    --left;
    return true;
}

// What one token of a description does, decided once per legend line: a name
// becomes one step per table row it matches, a reference one step.
enum StepKind : uint8_t { STEP_TERRAIN, STEP_CREATURE, STEP_ITEM, STEP_REFERENCE, STEP_NOTHING };

struct Step {
    StepKind kind;
    bool starts_token;  // tokens are what the budget counts
    int32_t value;      // the table row, or the referenced symbol
};

using Steps = std::vector<Step>;

// Advances past one token: commas inside parentheses belong to it.
const char* token_end(const char* p) {
    while (*p && *p != ',') {
        if (*p == '(') {
            const char* close = std::strchr(p + 1, ')');
            if (!close) return p + std::strlen(p);
            p = close;
        }
        ++p;
    }
    return p;
}

// A name matches at most one row of each table, and a token becomes one step per match.
constexpr int STEPS_PER_TOKEN_MAX = TERRAIN_COUNT + CREATURE_COUNT + ITEM_COUNT;

// The steps of one token into `out`; returns how many.
int token_steps(const char* token, size_t length, Step* out) {
    if (token[0] == '(') {
        // A lone "(" ends its description and refers to the character after it, the end of the text.
        out[0] = Step{STEP_REFERENCE, true, length < 2 ? 0 : static_cast<unsigned char>(token[1])};
        return 1;
    }
    int n = 0;
    for (int t = 0; t < TERRAIN_COUNT; ++t)
        if (token_is(token, length, TERRAIN_TABLE[t].name)) out[n++] = {STEP_TERRAIN, false, t};
    for (int k = 0; k < CREATURE_COUNT; ++k)
        if (token_is(token, length, CREATURE_TABLE[k].name)) out[n++] = {STEP_CREATURE, false, k};
    for (int k = 0; k < ITEM_COUNT; ++k)
        if (token_is(token, length, ITEM_TABLE[k].name)) out[n++] = {STEP_ITEM, false, k};
    if (n == 0) out[n++] = {STEP_NOTHING, false, 0};
    out[0].starts_token = true;
    return n;
}

// Splits a description into tokens, handing each to `each(token, length)` for as
// long as it returns true.
template <typename Each>
void for_each_token(const char* p, Each each) {
    while (*p) {
        const char* token = p;
        p = token_end(p);
        size_t length = static_cast<size_t>(p - token);
        while (*p == ',' || is_blank(*p)) ++p;
        if (!each(token, length)) return;
    }
}

Steps compile_description(const char* description) {
    Steps steps;
    for_each_token(description, [&steps](const char* token, size_t length) {
        Step buffer[STEPS_PER_TOKEN_MAX];
        int n = token_steps(token, length, buffer);
        steps.insert(steps.end(), buffer, buffer + n);
        return true;
    });
    return steps;
}

// The legend's lines chained by symbol, each compiled to steps the first time a
// cell reaches it, so that expanding many cells neither walks the whole legend
// nor reads a description again.
class CompiledLegend {
public:
    explicit CompiledLegend(const Legend& legend)
        : legend_(legend),
          next_(static_cast<size_t>(legend.size()), -1),
          steps_(next_.size()),
          compiled_(next_.size(), false) {
        for (int& line : first_) line = -1;
        for (int i = legend.size() - 1; i >= 0; --i) {
            int& first = first_[static_cast<unsigned char>(legend.ref(i).symbol)];
            next_[static_cast<size_t>(i)] = first;
            first = i;
        }
    }

    // The first legend line of `symbol` and the one after `line` with the same symbol; -1 when none.
    int first_line(char symbol) const { return first_[static_cast<unsigned char>(symbol)]; }
    int next_line(int line) const { return next_[static_cast<size_t>(line)]; }

    const Steps& steps(int line) {
        size_t i = static_cast<size_t>(line);
        if (!compiled_[i]) {
            steps_[i] = compile_description(legend_.ref(line).description.text());
            compiled_[i] = true;
        }
        return steps_[i];
    }

private:
    const Legend& legend_;
    int first_[256];
    std::vector<int> next_;
    std::vector<Steps> steps_;
    std::vector<bool> compiled_;
};

// One cell's expansion in progress.
struct Expansion {
    Level& level;
    int x;
    int y;
    const Legend& legend;
    CompiledLegend* compiled;  // null: each description is read as it is reached
    Budget budget;
    bool expanding[256] = {};       // the symbols whose expansion is under way
    const char* stopped = nullptr;  // why the whole expansion was cut off
};

void place_creature(Expansion& e, int type) {
    Creature* c = creature_new(type);
    creature_set_pos(c, e.x, e.y);
    e.level.add_creature(c);
}

void place_item(Expansion& e, int type) {
    Item* item = item_new(type);
    item->x = e.x;
    item->y = e.y;
    e.level.add_item(item);
}

constexpr const char* TOO_MUCH = "Symbol expands to too much: expansion stopped.";

bool expand_symbol(Expansion& e, char symbol);

// The steps of one legend line of `symbol`, or some of them. Returns false when the
// cell's expansion was cut off and every caller must stop too; sets `finished` when a
// self-reference ends this symbol's expansion.
bool run_steps(Expansion& e, const Step* steps, size_t count, char symbol, bool* finished) {
    for (size_t i = 0; i < count; ++i) {
        const Step& step = steps[i];
        if (step.starts_token && !spend(e.budget.tokens)) {
            e.stopped = TOO_MUCH;
            return false;
        }
        switch (step.kind) {
            case STEP_TERRAIN:
                e.level.set_terrain(e.x, e.y, step.value);
                break;
            case STEP_CREATURE:
            case STEP_ITEM:
                if (!spend(e.budget.things)) {
                    e.stopped = TOO_MUCH;
                    return false;
                }
                if (step.kind == STEP_CREATURE)
                    place_creature(e, step.value);
                else
                    place_item(e, step.value);
                break;
            case STEP_REFERENCE: {
                char referenced = static_cast<char>(step.value);
                if (referenced == symbol) {
                    report("Naive infinite recursion: Try harder!");
                    *finished = true;
                    return true;
                }
                if (e.expanding[static_cast<unsigned char>(referenced)]) {
                    e.stopped = "Symbol references go round in a circle: expansion stopped.";
                    return false;
                }
                if (!expand_symbol(e, referenced)) return false;
                break;
            }
            case STEP_NOTHING:
                break;
        }
    }
    return true;
}

// One legend line read token by token, for a single cell where compiling the
// legend would cost more than it saves.
bool run_description(Expansion& e, const char* description, char symbol, bool* finished) {
    bool cut_off = false;
    for_each_token(description, [&](const char* token, size_t length) {
        Step buffer[STEPS_PER_TOKEN_MAX];
        int n = token_steps(token, length, buffer);
        cut_off = !run_steps(e, buffer, static_cast<size_t>(n), symbol, finished);
        return !cut_off && !*finished;
    });
    return !cut_off;
}

bool expand_lines(Expansion& e, char symbol, bool* found) {
    bool finished = false;
    if (e.compiled) {
        for (int line = e.compiled->first_line(symbol); line >= 0; line = e.compiled->next_line(line)) {
            *found = true;
            const Steps& steps = e.compiled->steps(line);
            if (!run_steps(e, steps.data(), steps.size(), symbol, &finished)) return false;
            if (finished) return true;
        }
    } else {
        for (int line = 0; line < e.legend.size(); ++line) {
            const LegendEntry& entry = e.legend.ref(line);
            if (entry.symbol != symbol) continue;
            *found = true;
            if (!run_description(e, entry.description.text(), symbol, &finished)) return false;
            if (finished) return true;
        }
    }
    return true;
}

bool expand_symbol(Expansion& e, char symbol) {
    bool found = false;
    bool& expanding = e.expanding[static_cast<unsigned char>(symbol)];
    expanding = true;
    const bool went_on = expand_lines(e, symbol, &found);
    expanding = false;
    if (!went_on) return false;
    if (!found) {
        std::fputs("Did not find symbol ", stderr);
        // The end of a description is no character to print.
        if (symbol) std::fputc(symbol, stderr);
        std::fputc('\n', stderr);
    }
    return true;
}

struct CellResult {
    Budget used;
    const char* stopped;  // why the expansion was cut off, or null
};

CellResult expand_cell(Level& level, int x, int y, const Legend& legend, CompiledLegend* compiled, char symbol,
                       Budget limit) {
    Expansion e{level, x, y, legend, compiled, limit};
    expand_symbol(e, symbol);
    return {{limit.tokens - e.budget.tokens, limit.things - e.budget.things}, e.stopped};
}

}  // namespace

void Level::apply_symbol(int x, int y, const Legend& legend, char symbol) {
    CellResult cell = expand_cell(*this, x, y, legend, nullptr, symbol, {SYMBOL_TOKENS_MAX, SYMBOL_TOKENS_MAX});
    if (cell.stopped) report(cell.stopped);
}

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
            CellResult cell = expand_cell(*this, x, y, legend, &compiled, row[x], limit);
            left.tokens -= cell.used.tokens;
            left.things -= cell.used.things;
            // A cell cut off by the map's bound is told by the map's own line below.
            bool map_bound = cell.stopped == TOO_MUCH && (left.tokens <= 0 || left.things <= 0);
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
