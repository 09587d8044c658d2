#include "mapio/legend_expansion.h"

#include <cstdio>
#include <cstring>

#include "creature/creature.h"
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

void report(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

bool token_is(const char* token, size_t length, const char* name) {
    size_t i = 0;
    while (i < length && name[i] == token[i]) ++i;
    return i == length && name[i] == '\0';
}

bool spend(int64_t& left) {
    if (left <= 0) return false;
    --left;
    return true;
}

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

// One cell's expansion in progress.
struct Expansion {
    Level* level;
    int x;
    int y;
    CompiledLegend& compiled;
    Budget budget;
    bool expanding[256] = {};       // the symbols whose expansion is under way
    const char* stopped = nullptr;  // why the whole expansion was cut off
    // When set, the terrain, creature and item steps are kept here instead of
    // taken, and what would be told on stderr only marks `told`.
    Steps* record = nullptr;
    bool told = false;
};

void tell(Expansion& e, const char* message) {
    if (e.record)
        e.told = true;
    else
        report(message);
}

}  // namespace

void legend_place_creature(Level& level, int x, int y, int type) {
    Creature* c = creature_new(type);
    creature_set_pos(c, x, y);
    level.add_creature(c);
}

void legend_place_item(Level& level, int x, int y, int type) {
    Item* item = item_new(type);
    item->x = x;
    item->y = y;
    level.add_item(item);
}

namespace {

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
        if (e.record && (step.kind == STEP_TERRAIN || step.kind == STEP_CREATURE || step.kind == STEP_ITEM)) {
            if (step.kind != STEP_TERRAIN && !spend(e.budget.things)) {
                e.stopped = TOO_MUCH;
                return false;
            }
            e.record->push_back(step);
            continue;
        }
        switch (step.kind) {
            case STEP_TERRAIN:
                e.level->set_terrain(e.x, e.y, step.value);
                break;
            case STEP_CREATURE:
            case STEP_ITEM:
                if (!spend(e.budget.things)) {
                    e.stopped = TOO_MUCH;
                    return false;
                }
                if (step.kind == STEP_CREATURE)
                    legend_place_creature(*e.level, e.x, e.y, step.value);
                else
                    legend_place_item(*e.level, e.x, e.y, step.value);
                break;
            case STEP_REFERENCE: {
                char referenced = static_cast<char>(step.value);
                if (referenced == symbol) {
                    tell(e, "Naive infinite recursion: Try harder!");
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

bool expand_lines(Expansion& e, char symbol, bool* found) {
    bool finished = false;
    for (int line = e.compiled.first_line(symbol); line >= 0; line = e.compiled.next_line(line)) {
        *found = true;
        const Steps& steps = e.compiled.steps(line);
        if (!run_steps(e, steps.data(), steps.size(), symbol, &finished)) return false;
        if (finished) return true;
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
    if (!found && e.record) {
        e.told = true;
    } else if (!found) {
        std::fputs("Did not find symbol ", stderr);
        // The end of a description is no character to print.
        if (symbol) std::fputc(symbol, stderr);
        std::fputc('\n', stderr);
    }
    return true;
}

}  // namespace

CompiledLegend::CompiledLegend(const Legend& legend)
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

const Steps& CompiledLegend::steps(int line) {
    size_t i = static_cast<size_t>(line);
    if (!compiled_[i]) {
        steps_[i] = compile_description(legend_.ref(line).description.text());
        compiled_[i] = true;
    }
    return steps_[i];
}

CellResult CompiledLegend::expand(Level& level, int x, int y, char symbol, Budget limit) {
    Expansion e{&level, x, y, *this, limit};
    expand_symbol(e, symbol);
    return {{limit.tokens - e.budget.tokens, limit.things - e.budget.things}, e.stopped, e.stopped == TOO_MUCH};
}

void CompiledLegend::apply(Level& level, int x, int y, char symbol) {
    CellResult cell = expand(level, x, y, symbol, {SYMBOL_TOKENS_MAX, SYMBOL_TOKENS_MAX});
    if (cell.stopped) report(cell.stopped);
}

bool CompiledLegend::recipe(char symbol, Steps* out) {
    out->clear();
    Expansion e{nullptr, 0, 0, *this, {SYMBOL_TOKENS_MAX, SYMBOL_TOKENS_MAX}};
    e.record = out;
    expand_symbol(e, symbol);
    return !e.stopped && !e.told;
}

void Level::apply_symbol(int x, int y, const Legend& legend, char symbol) {
    CompiledLegend(legend).apply(*this, x, y, symbol);
}
