#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/int_grid.h"
#include "world/breadth_first.h"

class Level;

// The walking search: breadth-first over the tiles a walk may enter. It runs
// whole, into a map of whole or of capped distances, or on from where it
// stopped until a tile asked for has its distance.
class WalkSearch {
public:
    // Every tile closed, ready for the caller to open tiles and queue sources.
    void reset(int width, int height);
    // The tiles open as `tiles` has them (from tiles () of an earlier search on
    // the same terrain), ready for the caller to queue sources.
    void reset_like(int width, int height, const std::vector<uint8_t>& tiles);
    // Every walkable tile of the level open and (x, y) the source.
    void start(const Level& level, int x, int y);

    uint8_t* free_row(int y) { return free_.data() + static_cast<size_t>(y + 1) * pitch_ + 1; }

    // The same as reset_like (width, height, tiles) and add_source (x, y) for
    // `tiles` that are the last reset_like's. When the last search had one
    // source, which it could enter, and reached (x, y), which it can enter too,
    // both reach the same tiles and no others: the new search writes over every
    // distance the last one wrote, and the rest keep -1 without a fill.
    void restart_like(int width, int height, const std::vector<uint8_t>& tiles, int x, int y);

    // A tile of the first level (distance 0), closed so that it is not entered again.
    void add_source(int x, int y);

    // Writes every tile's distance into `out` (width x height, row-major), -1
    // where the search did not reach.
    void run(int32_t* out);
    // Searches and keeps every tile's distance in the search's own rows, -1
    // where it did not reach, until the search is reset.
    void run_kept() { search(-1); }
    const int32_t* kept_row(int y) const { return distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1; }

    // The distance of (x, y), searching on as far as that needs: -1 when the
    // search does not reach it.
    int distance_to(int x, int y);
    // Searches on to the end, but enters nothing from a tile whose distance is
    // not below `limit` there (padded as the search's rows). Where `limit` is
    // a distance to other tiles, the same on every tile and every step, the
    // tiles this search would bring below it get their distances; others may
    // keep -1 or get one too large.
    void run_below(const int16_t* limit);
    // The index of (x, y) in the search's padded rows.
    size_t padded(int x, int y) const { return static_cast<size_t>(y + 1) * pitch_ + static_cast<size_t>(x) + 1; }
    // Every tile has its distance.
    bool finished() const;

    // The tiles the search may enter, to be given back to reset_like for the
    // next search on the same terrain.
    const std::vector<uint8_t>& tiles() const { return free_; }

private:
    void size_to(int width, int height);
    // Empty queues at level 0, the distances as they are.
    void clear_progress();
    size_t grid_size() const { return static_cast<size_t>(pitch_) * (height_ + 2); }
    // Searches on until `target` (a padded index, or -1 for none) has its distance.
    void search(intptr_t target);
    template <int PITCH>
    void search_below(const int16_t* limit);
    void copy_out(int32_t* out) const;
    int32_t* queue_start(int i) const { return queue_.get() + queue_room_ * static_cast<size_t>(i); }
    // Makes the queues ready for the level they hold: each moves its tiles back
    // to its start once its front is far along, and all get more room when a
    // queue might not hold what the level can enter into it.
    void prepare_level();
    // The queues' tiles into queues of `room` tiles each.
    void move_queues(size_t room);

    int width_ = 0;
    int height_ = 0;
    int pitch_ = 2;
    std::vector<uint8_t> free_;
    std::vector<int32_t> distance_;  // padded like free_; -1 until measured
    // The queues, `queue_room_` tiles each, one after the other; left uninitialised.
    std::unique_ptr<int32_t[]> queue_;
    size_t queue_room_ = 0;
    breadth_first::Progress progress_;
    int sources_ = 0;
    bool one_open_source_ = false;  // the search has one source, which it could enter
    bool cut_short_ = false;        // run_below may have left reached tiles without their distances
};

// The walkable tiles of the level as the tiles the search may enter.
void open_walkable(const Level& level, WalkSearch& search);

// A map of the level's size where every tile holds -1 (no tiles when the level has none).
IntGrid unreached_map(const Level& level);
