#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/int_grid.h"

class Level;

// A lean breadth-first search over dir8 steps: one byte per tile says whether
// the tile may still be entered, in rows with closed tiles around, and a queue
// of indices into that grid. Each tile's distance is written, in the same
// layout, when it is taken from the queue, whose levels follow each other; the
// map is copied out at the end. Distances do not depend on the order of the
// neighbours, so the maps equal the tile-by-tile searches.
class WalkSearch {
public:
    // Every tile closed, ready for the caller to open tiles and queue sources.
    void reset(int width, int height);
    // The tiles open as `tiles` has them (from tiles () of an earlier search on
    // the same terrain), ready for the caller to queue sources.
    void reset_like(int width, int height, const std::vector<uint8_t>& tiles);

    uint8_t* free_row(int y) { return free_.data() + static_cast<size_t>(y + 1) * pitch_ + 1; }

    // A tile of the first level (distance 0), closed so that it is not entered again.
    void add_source(int x, int y) {
        int32_t p = (y + 1) * pitch_ + x + 1;
        free_[static_cast<size_t>(p)] = 0;
        queue_[static_cast<size_t>(back_++)] = p | SOURCE;
    }

    // Writes every tile's distance into `out` (width x height, row-major), -1
    // where the search did not reach.
    void run(int32_t* out);
    // The same, with every distance above `cap` written as `cap` (at most 32767).
    void run_capped(int16_t* out, int32_t cap);

    // The tiles the search may enter, to be given back to reset_like for the
    // next search on the same terrain.
    const std::vector<uint8_t>& tiles() const { return free_; }

private:
    void size_to(int width, int height);
    size_t grid_size() const { return static_cast<size_t>(pitch_) * (height_ + 2); }

    // A queued tile carries the dir8 step that entered it in its top bits. Its
    // parent closed every tile around itself, so of the entered tile's
    // neighbours only those out of the parent's reach can still be free: three
    // after a straight step, five after a diagonal one. The tiles entered, and
    // their order, are those of a search that tries all eight every time. (A
    // level holds at most 2^20 tiles, so a padded index stays below 2^28.)
    static constexpr int STEP_SHIFT = 28;
    static constexpr int32_t SOURCE = 8 << STEP_SHIFT;
    static constexpr int32_t TILE_MASK = (1 << STEP_SHIFT) - 1;

    void search();
    // With PITCH 0 the rows are pitch_ apart.
    template <int PITCH>
    void spread();

    int width_ = 0;
    int height_ = 0;
    int pitch_ = 2;
    std::vector<uint8_t> free_;
    std::vector<int32_t> distance_;
    std::vector<int32_t> queue_;
    int back_ = 0;
};

// The search the walking maps share; the game runs on one thread.
WalkSearch& walk_search();

// The walkable tiles of the level as the tiles the search may enter.
void open_walkable(const Level& level, WalkSearch& search);

// A map of the level's size where every tile holds -1 (no tiles when the level has none).
IntGrid unreached_map(const Level& level);

// A distance grid framed by one closed tile on every side, so that the
// neighbour steps of a breadth-first search need no bounds tests.
constexpr int32_t UNREACHED = -1;
constexpr int32_t CLOSED = -2;

struct PaddedFrame {
    int width;
    int height;
    int pw;  // padded width
    explicit PaddedFrame(const Level& level);
    int32_t padded(int x, int y) const { return (y + 1) * pw + x + 1; }
    size_t padded_size() const { return static_cast<size_t>(pw) * (height + 2); }
};

// Breadth-first over dir8 from the first `queued` tiles of `queue` (their
// distances set) into UNREACHED tiles of a padded grid. `queue` must hold
// every tile of the level plus one.
void spread_padded(const PaddedFrame& f, int32_t* distance, int32_t* queue, int queued);

// The level-sized map of a padded grid: every tile not reached holds -1.
IntGrid distances_of(const PaddedFrame& f, const int32_t* distance);
