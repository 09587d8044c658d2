#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mapio/legend.h"

class Level;

// What an expansion may still do: tokens handled and creatures or items made.
struct Budget {
    int64_t tokens;
    int64_t things;
};

// What one token of a description does, decided once per legend line: a name
// becomes one step per table row it matches, a reference one step.
enum StepKind : uint8_t { STEP_TERRAIN, STEP_CREATURE, STEP_ITEM, STEP_REFERENCE, STEP_NOTHING };

struct Step {
    StepKind kind;
    bool starts_token;  // tokens are what the budget counts
    int32_t value;      // the table row, or the referenced symbol
};

using Steps = std::vector<Step>;

// What a cell's creature or item step makes at (x, y).
void legend_place_creature(Level& level, int x, int y, int type);
void legend_place_item(Level& level, int x, int y, int type);

struct CellResult {
    Budget used;
    const char* stopped;  // why the expansion was cut off, or null
    bool over_budget;     // it was cut off for making too much
};

// A legend's lines chained by symbol, each compiled to steps the first time a
// cell reaches it, so that expanding many cells neither walks the whole legend
// nor reads a description again. The legend must outlive it and stay unchanged.
class CompiledLegend {
public:
    explicit CompiledLegend(const Legend& legend);

    // Expands `symbol` at (x, y) within `limit`.
    CellResult expand(Level& level, int x, int y, char symbol, Budget limit);
    // The same for one symbol on its own, as a piece's cell; a cut-off is told on stderr.
    void apply(Level& level, int x, int y, char symbol);
    // The terrain, creature and item steps `apply` takes for `symbol`, in order,
    // wherever the cell is; false when that expansion would tell something or be
    // cut off, which the steps alone would not repeat.
    bool recipe(char symbol, Steps* out);

    // The first legend line of `symbol` and the one after `line` with the same symbol; -1 when none.
    int first_line(char symbol) const { return first_[static_cast<unsigned char>(symbol)]; }
    int next_line(int line) const { return next_[static_cast<size_t>(line)]; }
    const Steps& steps(int line);

private:
    const Legend& legend_;
    int first_[256];
    std::vector<int> next_;
    std::vector<Steps> steps_;
    std::vector<bool> compiled_;
};
