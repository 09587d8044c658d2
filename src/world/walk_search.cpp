#include "world/walk_search.h"

#include <algorithm>
#include <cstring>

#include "world/level.h"
#include "world/level_scratch.h"
#include "world/terrain_bits.h"

namespace {

// The largest random maps' rows, known to the compiler, make every neighbour
// offset a constant.
constexpr int LARGEST_MAP_PITCH = 302;

// A queue whose front has gone this far moves its waiting tiles back to its
// start at the end of a level, so that a search keeps writing the same few
// lines of each queue instead of a fresh stretch of memory for every tile.
constexpr ptrdiff_t QUEUE_REUSE_AFTER = 1024;
// Each queue's room to begin with, in tiles: a level of a 300x300 map rarely
// holds a thousand.
constexpr size_t QUEUE_ROOM_START = 4096;

}  // namespace

void WalkSearch::reset(int width, int height) {
    size_to(width, height);
    free_.assign(grid_size(), 0);
}

void WalkSearch::reset_like(int width, int height, const std::vector<uint8_t>& tiles) {
    size_to(width, height);
    free_ = tiles;
}

void WalkSearch::start(const Level& level, int x, int y) {
    reset(level.width, level.height);
    open_walkable(level, *this);
    // The source need not be walkable; it is entered first and never again.
    add_source(x, y);
}

void WalkSearch::size_to(int width, int height) {
    width_ = width;
    height_ = height;
    pitch_ = width + 2;
    if (!queue_) {
        queue_room_ = QUEUE_ROOM_START;
        queue_.reset(new int32_t[queue_room_ * breadth_first::QUEUES]);
    }
    distance_.assign(grid_size(), -1);
    clear_progress();
}

void WalkSearch::clear_progress() {
    for (int i = 0; i < breadth_first::QUEUES; ++i) {
        int32_t* const start = queue_start(i);
        progress_.front[i] = progress_.back[i] = progress_.level_end[i] = start;
    }
    progress_.level = 0;
    sources_ = 0;
    one_open_source_ = false;
    cut_short_ = false;
}

void WalkSearch::add_source(int x, int y) {
    const int32_t p = (y + 1) * pitch_ + x + 1;
    one_open_source_ = sources_++ == 0 && free_[static_cast<size_t>(p)];
    free_[static_cast<size_t>(p)] = 0;
    int32_t*& back = progress_.back[breadth_first::SOURCES];
    if (static_cast<size_t>(back - queue_start(breadth_first::SOURCES)) + 1 >= queue_room_)
        move_queues(queue_room_ * 2);
    *back++ = p;
    progress_.level_end[breadth_first::SOURCES] = back;
}

void WalkSearch::move_queues(size_t room) {
    std::unique_ptr<int32_t[]> moved(new int32_t[room * breadth_first::QUEUES]);
    for (int i = 0; i < breadth_first::QUEUES; ++i) {
        int32_t* const start = moved.get() + room * static_cast<size_t>(i);
        const ptrdiff_t measured = progress_.level_end[i] - progress_.front[i];
        const ptrdiff_t waiting = progress_.back[i] - progress_.front[i];
        std::memcpy(start, progress_.front[i], sizeof(int32_t) * static_cast<size_t>(waiting));
        progress_.front[i] = start;
        progress_.level_end[i] = start + measured;
        progress_.back[i] = start + waiting;
    }
    queue_ = std::move(moved);
    queue_room_ = room;
}

void WalkSearch::prepare_level() {
    // A queue whose front is far along starts again from its start, so that
    // afterwards every front is less than QUEUE_REUSE_AFTER from its start.
    size_t level_tiles = 0;
    for (int i = 0; i < breadth_first::QUEUES; ++i) {
        int32_t* const start = queue_start(i);
        int32_t* const front = progress_.front[i];
        const ptrdiff_t waiting = progress_.back[i] - front;
        level_tiles += static_cast<size_t>(waiting);
        if (front - start < QUEUE_REUSE_AFTER) continue;
        std::memmove(start, front, sizeof(int32_t) * static_cast<size_t>(waiting));
        progress_.front[i] = start;
        progress_.back[i] = progress_.level_end[i] = start + waiting;
    }
    // Each tile of the level enters at most one tile into each queue, and a
    // step may write one past a queue's back.
    const size_t needed = static_cast<size_t>(QUEUE_REUSE_AFTER) + 2 * level_tiles + 1;
    if (needed > queue_room_) move_queues(std::max(queue_room_ * 2, needed));
}

void WalkSearch::restart_like(int width, int height, const std::vector<uint8_t>& tiles, int x, int y) {
    const size_t p = static_cast<size_t>(y + 1) * static_cast<size_t>(width + 2) + static_cast<size_t>(x) + 1;
    const bool same_reach = width == width_ && height == height_ && one_open_source_ && !cut_short_ && finished() &&
                            tiles.size() == free_.size() && tiles[p] && distance_[p] >= 0;
    if (same_reach) {
        free_ = tiles;
        clear_progress();
    } else {
        reset_like(width, height, tiles);
    }
    add_source(x, y);
}

bool WalkSearch::finished() const {
    for (int i = 0; i < breadth_first::QUEUES; ++i)
        if (progress_.front[i] != progress_.back[i]) return false;
    return true;
}

void WalkSearch::search(intptr_t target) {
    int32_t* const dist = distance_.data();
    if (target >= 0 && dist[target] >= 0) return;
    prepare_level();
    // Called at the end of each level, when every queue holds just the next level.
    auto reached = [this, dist, target]() {
        if (target >= 0 && dist[target] >= 0) return true;
        prepare_level();
        return false;
    };
    if (pitch_ == LARGEST_MAP_PITCH)
        breadth_first::search<LARGEST_MAP_PITCH>(free_.data(), dist, pitch_, progress_, reached);
    else
        breadth_first::search<0>(free_.data(), dist, pitch_, progress_, reached);
}

void WalkSearch::copy_out(int32_t* out) const {
    const int width = width_;
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + static_cast<size_t>(y) * width, distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1,
                    sizeof(int32_t) * static_cast<size_t>(width));
}

void WalkSearch::run(int32_t* out) {
    search(-1);
    copy_out(out);
}

int WalkSearch::distance_to(int x, int y) {
    const intptr_t p = static_cast<intptr_t>(y + 1) * pitch_ + x + 1;
    search(p);
    return distance_[static_cast<size_t>(p)];
}

namespace {

// take_queue of the breadth-first search, for a tile whose distance is not
// below its limit entering nothing: its neighbours stay open for others.
template <int FROM>
inline void take_queue_below(uint8_t* __restrict free, int32_t* __restrict distance, const int16_t* __restrict limit,
                             const intptr_t (&step)[8], breadth_first::Progress& progress) {
    const int32_t level = progress.level;
    int32_t* front = progress.front[FROM];
    int32_t* const end = progress.level_end[FROM];
    breadth_first::FiveSteps<FROM> steps(step, progress);
    for (; front < end; ++front) {
        const intptr_t p = *front;
        distance[p] = level;
        // All ones when the tile enters its neighbours, else none.
        steps.enter(free + p, p, static_cast<uint8_t>(0 - static_cast<uint8_t>(level < limit[p])));
    }
    steps.keep(progress);
    progress.front[FROM] = front;
}

}  // namespace

template <int PITCH>
void WalkSearch::search_below(const int16_t* limit) {
    const intptr_t down = PITCH ? PITCH : pitch_;
    const intptr_t step[8] = {1, down + 1, down, down - 1, -1, -down - 1, -down, -down + 1};
    uint8_t* const free = free_.data();
    int32_t* const dist = distance_.data();
    for (;;) {
        prepare_level();
        take_queue_below<0>(free, dist, limit, step, progress_);
        take_queue_below<1>(free, dist, limit, step, progress_);
        take_queue_below<2>(free, dist, limit, step, progress_);
        take_queue_below<3>(free, dist, limit, step, progress_);
        take_queue_below<4>(free, dist, limit, step, progress_);
        take_queue_below<5>(free, dist, limit, step, progress_);
        take_queue_below<6>(free, dist, limit, step, progress_);
        take_queue_below<7>(free, dist, limit, step, progress_);
        if (!breadth_first::next_level(progress_)) break;
    }
}

void WalkSearch::run_below(const int16_t* limit) {
    // The sources' level is taken whole: theirs is the one queue that tries all eight steps.
    if (progress_.front[breadth_first::SOURCES] != progress_.back[breadth_first::SOURCES]) {
        prepare_level();
        breadth_first::search<0>(free_.data(), distance_.data(), pitch_, progress_, [] { return true; });
    }
    cut_short_ = true;
    if (pitch_ == LARGEST_MAP_PITCH)
        search_below<LARGEST_MAP_PITCH>(limit);
    else
        search_below<0>(limit);
}

void open_walkable(const Level& level, WalkSearch& search) {
    const int32_t* ter = level.terrain.data();
    const int w = level.width;
    for (int y = 0; y < level.height; ++y) {
        uint8_t* __restrict row = search.free_row(y);
        const int32_t* __restrict terrain_row = ter + static_cast<size_t>(y) * w;
        int x = 0;
        for (; x + 16 <= w; x += 16) {
            const Bytes16 walkable = terrain_bits16(terrain_row + x) & TB_WALKABLE;
            std::memcpy(row + x, &walkable, sizeof walkable);
        }
        for (; x < w; ++x) row[x] = terrain_bits(terrain_row[x]) & TB_WALKABLE;
    }
}

IntGrid unreached_map(const Level& level) {
    bool any = level.width > 0 && level.height > 0;
    IntGrid map(any ? level.width : 0, any ? level.height : 0);
    if (any) map.fill(-1);
    return map;
}

IntGrid Level::walk_map_from(int x, int y) const {
    if (width <= 0 || height <= 0 || !in_bounds(x, y)) return unreached_map(*this);
    WalkSearch& search = scratch().walk;
    search.start(*this, x, y);
    IntGrid map(width, height);
    search.run(map.writable());
    return map;
}
