#include "world/danger_map.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_lanes.h"
#include "world/breadth_first.h"
#include "world/item.h"
#include "world/level.h"
#include "world/level_scratch.h"
#include "world/terrain_bits.h"
#include "world/walk_search.h"

namespace {

// The danger map's distances lie in a grid framed by one closed tile on every
// side, so that the search's steps need no bounds tests. A tile not reached
// holds what the map gives it, so that the map is a copy of the grid's rows.
constexpr int32_t CLOSED = -1;

struct PaddedFrame {
    int width;
    int height;
    int pw;  // padded width
    explicit PaddedFrame(const Level& level) : width(level.width), height(level.height), pw(level.width + 2) {}
    int32_t padded(int x, int y) const { return (y + 1) * pw + x + 1; }
    size_t padded_size() const { return static_cast<size_t>(pw) * (height + 2); }
};

// The padded grid with its first and last rows CLOSED; the search writes the rest.
int32_t* framed_distances(const PaddedFrame& f, std::vector<int32_t>& distance) {
    distance.resize(f.padded_size());
    const size_t pw = static_cast<size_t>(f.pw);
    std::fill_n(distance.begin(), pw, CLOSED);
    std::fill_n(distance.end() - static_cast<ptrdiff_t>(pw), pw, CLOSED);
    return distance.data();
}

// The level-sized map of the padded grid.
IntGrid distances_of(const PaddedFrame& f, const int32_t* distance) {
    IntGrid map(f.width, f.height, IntGrid::Unset{});
    int32_t* out = map.writable();
    const size_t row_bytes = sizeof(int32_t) * static_cast<size_t>(f.width);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * f.width, distance + f.padded(0, y), row_bytes);
    return map;
}

// What a tile is to the danger map's search, one byte per tile with closed tiles
// around: open to water and fire (and holding no item), or danger itself, and
// whether it holds an item. A tile that is open or danger spreads the search;
// only an open one that is not danger may be entered.
constexpr uint8_t OPEN_TILE = 1;
constexpr uint8_t DANGER_TILE = 2;
constexpr uint8_t ITEM_TILE = 4;
constexpr uint8_t SPREADS = OPEN_TILE | DANGER_TILE;

// The diagonal steps a tile's corner rule refuses, a bit each in a byte per
// tile apart from its distance, so that the search reads a small grid and
// writes the distances without reading them.
constexpr uint8_t refused_bit(int dir) {
    return static_cast<uint8_t>(1u << (dir / 2));
}

// The kinds the terrain alone gives, looked up sixteen tiles at a time: a
// number outside the terrain table reads as the edge, as the narrowing
// saturates it and the unsigned clamp sends it to an entry left empty.
struct TerrainKinds {
    static_assert(TERRAIN_COUNT < 32, "the last entry of the table stays empty");
    static constexpr uint8_t EMPTY_ENTRY = 31;
    ByteTable32 table{};
    TerrainKinds() {
        for (int t = 0; t < TERRAIN_COUNT; ++t) {
            const uint8_t bits = terrain_bits(t);
            table.set(t, ((bits & TB_OPEN) ? OPEN_TILE : 0) | ((bits & TB_DANGER) ? DANGER_TILE : 0));
        }
    }
    Bytes16 of16(const int32_t* types) const {
        typedef uint8_t Unsigned16 __attribute__((vector_size(16)));
        const Unsigned16 index = reinterpret_cast<Unsigned16>(
            narrow(load_ints4(types), load_ints4(types + 4), load_ints4(types + 8), load_ints4(types + 12)));
        const Unsigned16 last = Unsigned16{} + EMPTY_ENTRY;
        return lookup(table, reinterpret_cast<Bytes16>(index < last ? index : last));
    }
};

bool enterable(uint8_t kind) {
    return (kind & SPREADS) == OPEN_TILE;
}

// The danger map's breadth-first search, lean like the walking search: one byte
// per tile says whether the tile may still be entered, distances are written as
// tiles leave the queue, level by level. A diagonal step needs an open tile
// beside the corner, so a refused step leaves its tile free for another parent.
class DangerSearch {
public:
    // Works in the level's storage for one search, which it gives back after.
    explicit DangerSearch(DangerStorage& storage)
        : storage_(storage),
          kind_(std::move(storage.kind)),
          free_(std::move(storage.free)),
          refused_(std::move(storage.refused)),
          queue_(std::move(storage.queue)) {}
    ~DangerSearch() {
        storage_.kind = std::move(kind_);
        storage_.free = std::move(free_);
        storage_.refused = std::move(refused_);
        storage_.queue = std::move(queue_);
    }
    DangerSearch(const DangerSearch&) = delete;
    DangerSearch& operator=(const DangerSearch&) = delete;

    void run(Level& level, int32_t* distance, const uint8_t* holds_item) {
        const int w = level.width;
        const int h = level.height;
        // classify writes every tile of the map, so only the closed frame
        // around it needs clearing.
        close_frame(kind_, w, h);
        close_frame(free_, w, h);
        // Read only on the tiles of the map, which mark_row all writes.
        refused_.resize(free_.size());
        const size_t room = static_cast<size_t>(w) * h + 1;
        if (queue_.size() != room * QUEUES) queue_.resize(room * QUEUES);
        const int32_t sources = classify<false>(level, holds_item, nullptr, nullptr, 0, distance);
        if (w + 2 == LARGEST_MAP_PITCH)
            spread<LARGEST_MAP_PITCH>(distance, w + 2, sources);
        else
            spread<0>(distance, w + 2, sources);
    }

    // The tiles' kinds alone, the stale hints dropped as a search drops them,
    // and the tiles whose kind differs from `kept` noted in `changed`. False
    // (with the hints perhaps not all dropped) as soon as more than `most`
    // have changed.
    bool classify_changes(Level& level, const uint8_t* holds_item, const uint8_t* kept, std::vector<int32_t>& changed,
                          size_t most) {
        close_frame(kind_, level.width, level.height);
        changed.clear();
        return classify<true>(level, holds_item, kept, &changed, most, nullptr) >= 0;
    }

private:
    static void close_frame(std::vector<uint8_t>& tiles, int w, int h) {
        const size_t pw = static_cast<size_t>(w) + 2;
        tiles.resize(pw * (static_cast<size_t>(h) + 2));
        std::memset(tiles.data(), 0, pw);
        std::memset(tiles.data() + pw * (static_cast<size_t>(h) + 1), 0, pw);
        for (size_t y = 1; y <= static_cast<size_t>(h); ++y) {
            tiles[y * pw] = 0;
            tiles[y * pw + pw - 1] = 0;
        }
    }

    // Sixteen tiles at a time, the last sixteen of a row overlapping the ones
    // before (lanes below `first` done already); rows narrower than sixteen
    // tile by tile.
    template <typename Sixteen, typename One>
    static void along_row(int w, Sixteen sixteen, One one) {
        if (w < 16) {
            for (int x = 0; x < w; ++x) one(x);
            return;
        }
        int x = 0;
        for (; x + 16 <= w; x += 16) sixteen(x, 0);
        if (x < w) sixteen(w - 16, x - (w - 16));
    }

    // The tiles' kinds and, for a search (not FOLLOW), whether they may be
    // entered, the dangerous tiles queued in row-major order and their number
    // returned, each row's refusals and first distances marked (mark_row) once
    // the row below it is classified. Following, the tiles whose kind differs from `kept` are noted
    // instead, and -1 returned once there are more than `most`. Looking for an
    // item on a hinted tile that is not dangerous and holds none drops the
    // stale hint, as item_at does; the flags are made writable (which may move
    // them) at the first hint dropped.
    template <bool FOLLOW>
    int32_t classify(Level& level, const uint8_t* holds_item, const uint8_t* kept, std::vector<int32_t>* changed,
                     size_t most, int32_t* distance) {
        const int w = level.width;
        const int pw = w + 2;
        int32_t* queue = queue_.data();
        int32_t back = 0;
        const int32_t* ter = level.terrain.data();
        const int32_t* flags = level.tile_flags.data();
        int32_t* writable_flags = nullptr;
        auto drop_hint = [&](size_t i) {
            if (!writable_flags) flags = writable_flags = level.tile_flags.writable();
            writable_flags[i] &= ~TILE_MAY_HAVE_ITEM;
        };
        static const TerrainKinds kinds_of_terrain;
        const TerrainKinds terrain_kinds = kinds_of_terrain;
        // The changed tiles and stale hints of the sixteens, noted lane by lane
        // and taken up after, so that the loop calls nothing and keeps its
        // vectors in registers.
        struct Found {
            int32_t x;
            uint32_t changed;
            uint32_t stale;
        };
        Found found[32];
        int found_count = 0;
        size_t row = 0;
        int32_t p0 = 0;
        auto take_found = [&]() {
            for (int i = 0; i < found_count; ++i) {
                const Found& f = found[i];
                for (uint32_t lanes = f.changed; lanes; lanes &= lanes - 1)
                    changed->push_back(p0 + f.x + __builtin_ctz(lanes));
                for (uint32_t lanes = f.stale; lanes; lanes &= lanes - 1) drop_hint(row + f.x + __builtin_ctz(lanes));
            }
            found_count = 0;
        };
        for (int y = 0; y < level.height; ++y) {
            row = static_cast<size_t>(y) * w;
            p0 = (y + 1) * pw + 1;
            uint8_t* kind = kind_.data() + p0;
            uint8_t* free = FOLLOW ? nullptr : free_.data() + p0;
            along_row(
                w,
                [&](int x, int first) {
                    const Bytes16 clear = load16(holds_item + row + x) == 0;
                    // An item closes an open tile; danger stays danger.
                    const Bytes16 k =
                        (terrain_kinds.of16(ter + row + x) & (clear | DANGER_TILE)) | (~clear & ITEM_TILE);
                    std::memcpy(kind + x, &k, sizeof k);
                    const uint32_t todo = ~((1u << first) - 1);
                    uint32_t differ = 0;
                    if (FOLLOW) {
                        differ = lane_bits(load16(kept + p0 + x) != k) & todo;
                    } else {
                        const Bytes16 f = (k == OPEN_TILE) & 1;
                        std::memcpy(free + x, &f, sizeof f);
                        for (uint32_t lanes = lane_bits((k & DANGER_TILE) != 0) & todo; lanes; lanes &= lanes - 1)
                            queue[back++] = p0 + x + __builtin_ctz(lanes);
                    }
                    const int32_t* hints = flags + row + x;
                    const int32_t hint = TILE_MAY_HAVE_ITEM;
                    const Bytes16 hinted = narrow(load_ints4(hints) & hint, load_ints4(hints + 4) & hint,
                                                  load_ints4(hints + 8) & hint, load_ints4(hints + 12) & hint) != 0;
                    const Bytes16 bare = (k & static_cast<int8_t>(ITEM_TILE | DANGER_TILE)) == 0;
                    const uint32_t stale = lane_bits(hinted & bare) & todo;
                    if (__builtin_expect(differ | stale, 0)) {
                        found[found_count++] = Found{x, differ, stale};
                        if (found_count == 32) take_found();
                    }
                },
                [&](int x) {
                    const uint8_t bits = terrain_bits(ter[row + x]);
                    const bool item = holds_item[row + x] != 0;
                    const bool open = (bits & TB_OPEN) && !item;
                    kind[x] = static_cast<uint8_t>((open ? OPEN_TILE : 0) | ((bits & TB_DANGER) ? DANGER_TILE : 0) |
                                                   (item ? ITEM_TILE : 0));
                    if (FOLLOW) {
                        if (kept[p0 + x] != kind[x]) changed->push_back(p0 + x);
                    } else {
                        free[x] = open && !(bits & TB_DANGER);
                        if (bits & TB_DANGER) queue[back++] = p0 + x;
                    }
                    if (!(bits & TB_DANGER) && !item && (flags[row + x] & TILE_MAY_HAVE_ITEM)) drop_hint(row + x);
                });
            take_found();
            if (FOLLOW && changed->size() > most) return -1;
            // A row's refusals need the rows on both sides classified.
            if (!FOLLOW && y > 0) mark_row(y - 1, w, distance);
        }
        if (!FOLLOW && level.height > 0) mark_row(level.height - 1, w, distance);
        return back;
    }

    // Each tile's refused steps (see refused_bit), 0 on the tiles that do not
    // spread the search, and its distance before the search: CLOSED, as are the
    // frame's tiles at the ends of the row, but for a tile with an item beside
    // danger (off the map is the edge), which is 1 away. A diagonal step needs
    // an open tile beside its corner, which only matters towards a tile the
    // search may enter.
    void mark_row(int y, int w, int32_t* distance) {
        const intptr_t pw = w + 2;
        const int32_t p0 = static_cast<int32_t>((y + 1) * pw + 1);
        const uint8_t* kind = kind_.data() + p0;
        const uint8_t* free = free_.data() + p0;
        uint8_t* refused = refused_.data() + p0;
        int32_t* const row_distance = distance + p0;
        row_distance[-1] = CLOSED;
        row_distance[w] = CLOSED;
        along_row(
            w,
            [&](int x, int) {
                const uint8_t* k = kind + x;
                const uint8_t* f = free + x;
                const Bytes16 left = load16(k - 1), right = load16(k + 1);
                const Bytes16 above = load16(k - pw), below = load16(k + pw);
                const Bytes16 here = load16(k);
                // Bit 0 of each: a tile the search may enter across the corner,
                // with neither tile beside the corner open.
                const Bytes16 se = load16(f + pw + 1) & ~(right | below);
                const Bytes16 sw = load16(f + pw - 1) & ~(left | below);
                const Bytes16 nw = load16(f - pw - 1) & ~(left | above);
                const Bytes16 ne = load16(f - pw + 1) & ~(right | above);
                const Bytes16 spreads = (here & static_cast<int8_t>(SPREADS)) != 0;
                // Lanes done already come out the same again. Doubled by adding,
                // as a shift of bytes takes two instructions.
                Bytes16 steps = ne + ne;
                steps = (steps | nw) + (steps | nw);
                steps = (steps | sw) + (steps | sw);
                steps = (steps | se) & spreads;
                std::memcpy(refused + x, &steps, sizeof steps);
                const Bytes16 beside = ((left | right | above | below) & DANGER_TILE) != 0;
                const Bytes16 item = (here & static_cast<int8_t>(ITEM_TILE | DANGER_TILE)) == ITEM_TILE;
                // All ones in a lane 1 away, which few sixteens have.
                const Bytes16 near = item & beside;
                const Ints4 closed = Ints4{} + CLOSED;
                if (__builtin_expect(lane_bits(near) == 0, 1)) {
                    store_ints4(row_distance + x, closed);
                    store_ints4(row_distance + x + 4, closed);
                    store_ints4(row_distance + x + 8, closed);
                    store_ints4(row_distance + x + 12, closed);
                } else {
                    constexpr int32_t TO_ONE = 1 - CLOSED;
                    store_ints4(row_distance + x, closed + (widen<0>(near) & TO_ONE));
                    store_ints4(row_distance + x + 4, closed + (widen<1>(near) & TO_ONE));
                    store_ints4(row_distance + x + 8, closed + (widen<2>(near) & TO_ONE));
                    store_ints4(row_distance + x + 12, closed + (widen<3>(near) & TO_ONE));
                }
            },
            [&](int x) {
                auto open = [&](intptr_t d) { return (kind[x + d] & OPEN_TILE) != 0; };
                auto free_target = [&](intptr_t d) { return free[x + d] != 0; };
                const bool se = free_target(pw + 1) && !open(1) && !open(pw);
                const bool sw = free_target(pw - 1) && !open(-1) && !open(pw);
                const bool nw = free_target(-pw - 1) && !open(-1) && !open(-pw);
                const bool ne = free_target(-pw + 1) && !open(1) && !open(-pw);
                refused[x] = (kind[x] & SPREADS) ? refusing(se, sw, nw, ne) : 0;
                auto danger = [&](intptr_t d) { return (kind[x + d] & DANGER_TILE) != 0; };
                const bool near =
                    (kind[x] & ITEM_TILE) && !danger(0) && (danger(-1) || danger(1) || danger(-pw) || danger(pw));
                row_distance[x] = near ? 1 : CLOSED;
            });
    }

    static uint8_t refusing(bool se, bool sw, bool nw, bool ne) {
        return static_cast<uint8_t>((se ? refused_bit(1) : 0) | (sw ? refused_bit(3) : 0) | (nw ? refused_bit(5) : 0) |
                                    (ne ? refused_bit(7) : 0));
    }
    static constexpr int LARGEST_MAP_PITCH = 302;

    // The tiles entered wait in nine queues: one per dir8 step that entered them
    // from a tile that closed every tile around itself (a "full" tile), and one
    // for the sources and the tiles entered from any other. As in the walking
    // search, a full parent leaves free only the three or five neighbours out
    // of its reach, so a tile of a step's queue tries just those;
    // a tile of the last queue tries all eight. A tile is full when its corner rule lets it
    // take every step it tries, which most tiles' does; the others take only the
    // steps they may and send what they enter to the last queue, as a refused
    // diagonal leaves its tile free for another parent. The distances are those
    // of a search that tries all eight every time, whatever the order.
    static constexpr int QUEUES = breadth_first::QUEUES;
    static constexpr int ANY = breadth_first::SOURCES;
    using Queues = breadth_first::Progress;

    // The tile at p, measured, takes the steps `dirs` of those its corner rule
    // (`mark`, its refused steps) lets it and sends what they enter to the last
    // queue.
    template <int N>
    static void take_allowed(uint8_t* here, intptr_t p, uint8_t mark, const intptr_t (&step)[8], const int (&dirs)[N],
                             Queues& q) {
        int32_t* any = q.back[ANY];
        for (int i = 0; i < N; ++i) {
            const int dir = dirs[i];
            const uint8_t f = here[step[dir]];
            const bool refused = dir % 2 && (mark & refused_bit(dir));
            const uint8_t take = refused ? 0 : f;
            here[step[dir]] = static_cast<uint8_t>(f ^ take);
            *any = static_cast<int32_t>(p + step[dir]);
            any += take;
        }
        q.back[ANY] = any;
    }

    // Measures the tiles of queue FROM at the current level and enters their
    // free neighbours. A tile whose corner rule refuses any step leaves the
    // loop, which then keeps what it carries in registers.
    template <int FROM>
    void take_queue(int32_t* __restrict distance, const intptr_t (&step)[8], Queues& q) {
        const int32_t level = q.level;
        uint8_t* __restrict const free = free_.data();
        const uint8_t* __restrict const refused = refused_.data();
        int32_t* front = q.front[FROM];
        int32_t* const end = q.level_end[FROM];
        if constexpr (FROM == ANY) {
            static constexpr int ALL[8] = {0, 1, 2, 3, 4, 5, 6, 7};
            for (; front < end; ++front) {
                const intptr_t p = *front;
                const uint8_t mark = refused[p];
                distance[p] = level;
                uint8_t* const here = free + p;
                if (__builtin_expect(mark != 0, 0)) {
                    take_allowed(here, p, mark, step, ALL, q);
                    continue;
                }
                uint8_t f[8];
                for (int i = 0; i < 8; ++i) f[i] = here[step[i]];
                for (int i = 0; i < 8; ++i) here[step[i]] = 0;
                for (int i = 0; i < 8; ++i) {
                    *q.back[i] = static_cast<int32_t>(p + step[i]);
                    q.back[i] += f[i];
                }
            }
            q.front[FROM] = front;
        } else {
            static constexpr int D[5] = {(FROM + 6) % 8, (FROM + 7) % 8, FROM, (FROM + 1) % 8, (FROM + 2) % 8};
            for (;;) {
                breadth_first::FiveSteps<FROM, true> steps(step, q);
                for (; front < end; ++front) {
                    const intptr_t p = *front;
                    if (__builtin_expect(refused[p] != 0, 0)) break;
                    distance[p] = level;
                    steps.enter(free + p, p);
                }
                steps.keep(q);
                if (front == end) break;
                distance[*front] = level;
                take_allowed(free + *front, *front, refused[*front], step, D, q);
                ++front;
            }
            q.front[FROM] = front;
        }
    }

    // The sources wait at the start of the last queue's room. With PITCH 0 the
    // rows are pw apart.
    template <int PITCH>
    void spread(int32_t* distance, intptr_t pw, int32_t sources) {
        const intptr_t down = PITCH ? PITCH : pw;
        const intptr_t step[8] = {1, down + 1, down, down - 1, -1, -down - 1, -down, -down + 1};
        Queues q;
        for (int i = 0; i < QUEUES; ++i) {
            int32_t* const start = queue_room(i);
            q.front[i] = q.back[i] = q.level_end[i] = start;
        }
        q.back[ANY] = q.level_end[ANY] = q.front[ANY] + sources;
        do {
            take_queue<0>(distance, step, q);
            take_queue<1>(distance, step, q);
            take_queue<2>(distance, step, q);
            take_queue<3>(distance, step, q);
            take_queue<4>(distance, step, q);
            take_queue<5>(distance, step, q);
            take_queue<6>(distance, step, q);
            take_queue<7>(distance, step, q);
            take_queue<ANY>(distance, step, q);
        } while (breadth_first::next_level(q));
    }

    // Queue i's room: every tile enters at most once, and a step may write one
    // past a queue's end. The last queue's comes first, where the sources go.
    int32_t* queue_room(int i) {
        const size_t room = queue_.size() / QUEUES;
        return queue_.data() + room * static_cast<size_t>(i == ANY ? 0 : i + 1);
    }

    DangerStorage& storage_;
    std::vector<uint8_t> kind_;
    std::vector<uint8_t> free_;
    std::vector<uint8_t> refused_;
    std::vector<int32_t> queue_;
};

// Brings the distances of the last search up to date with the tiles' kinds and
// items now, changing only what the changes reach: the distances that lose the
// neighbour they were one more than are dropped, level by level, and the
// dropped tiles and the changed ones spread again from their neighbours. Every
// distance comes out as a whole search gives it: the shortest number of steps
// from danger, whatever order the steps are found in. False when so much has
// changed that a whole search costs less (the distances are then spoilt).
class DangerFollower {
public:
    DangerFollower(DangerStorage& storage, int width, int height)
        : s_(storage), pw_(width + 2), width_(width), height_(height) {}

    // `changed`: the tiles whose kind differs between the kept kinds and now.
    bool follow(const std::vector<int32_t>& changed, int32_t* distance) {
        const uint8_t* before = s_.kept_kind.data();
        d_ = distance;
        now_ = s_.kind.data();
        budget_ = static_cast<int64_t>(most_changes(width_, height_));
        s_.lost.clear();
        s_.touched.clear();
        // A follow that gave up may have left tiles behind.
        for (std::vector<int32_t>& level : s_.buckets) level.clear();
        for (int32_t c : changed)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) settle(c + dy * pw_ + dx, before[c + dy * pw_ + dx]);
        if (!drop_unsupported()) return false;
        return spread_again(changed);
    }

    // More changes than this cost more to follow than a whole search.
    static size_t most_changes(int width, int height) { return static_cast<size_t>(width) * height / 4; }

private:
    // The dir8 steps, spelled out so that loops over them unrolled know each
    // step's sides.
    static constexpr int DX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

    // Every distance written is noted, for the copy of the map to follow too.
    void set(intptr_t p, int32_t d) {
        d_[p] = d;
        s_.touched.push_back(static_cast<int32_t>(p));
    }

    bool on_map(int32_t p) const {
        const int y = p / pw_ - 1;
        const int x = p % pw_ - 1;
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    // Whether the step i from p may be taken now (into a tile that may be entered;
    // a diagonal one beside an open tile); rows pw apart.
    static bool step_open(const uint8_t* now, intptr_t p, int i, intptr_t pw) {
        if (!enterable(now[p + DX[i] + DY[i] * pw])) return false;
        if (i % 2 == 0) return true;
        return (now[p + DX[i]] & OPEN_TILE) || (now[p + DY[i] * pw] & OPEN_TILE);
    }

    // step_open without branches, for loops that test all eight steps.
    static bool step_open_at_once(const uint8_t* now, intptr_t p, int i, intptr_t pw) {
        const bool corner = i % 2 == 0 || ((now[p + DX[i]] | now[p + DY[i] * pw]) & OPEN_TILE) != 0;
        return enterable(now[p + DX[i] + DY[i] * pw]) & corner;
    }

    void check_later(intptr_t p, int32_t level) {
        std::vector<std::vector<int32_t>>& b = s_.buckets;
        if (b.size() <= static_cast<size_t>(level)) b.resize(static_cast<size_t>(level) + 1);
        b[static_cast<size_t>(level)].push_back(static_cast<int32_t>(p));
        --budget_;
    }

    // The tiles one step on from p that may have been counted from it.
    void recheck_after(intptr_t p, int32_t level) {
        const intptr_t pw = pw_;
        const int32_t* const d = d_;
        const uint8_t* const now = now_;
        uint32_t counted = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const intptr_t n = p + DX[i] + DY[i] * pw;
            counted |= static_cast<uint32_t>(enterable(now[n]) & (d[n] == level + 1)) << i;
        }
        for (; counted; counted &= counted - 1) {
            const int i = __builtin_ctz(counted);
            check_later(p + DX[i] + DY[i] * pw, level + 1);
        }
    }

    // A tile beside a change: its own distance where that is fixed, dropped where it
    // may be wrong, and checked where it may still hold.
    void settle(intptr_t p, uint8_t was) {
        if (!on_map(static_cast<int32_t>(p))) return;
        const uint8_t is = now_[p];
        const int32_t old = d_[p];
        const bool spread_before = (was & SPREADS) && old >= 0;
        if (is & DANGER_TILE) {
            if (old == 0) return;
            if (spread_before) recheck_after(p, old);
            set(p, 0);
            return;
        }
        if (!enterable(is)) {
            const int32_t fixed = (is & ITEM_TILE) && beside_danger(p) ? 1 : CLOSED;
            if (spread_before) recheck_after(p, old);
            set(p, fixed);
            return;
        }
        if (!enterable(was)) {
            if (spread_before) recheck_after(p, old);
            set(p, CLOSED);
            s_.lost.push_back(static_cast<int32_t>(p));
            return;
        }
        if (old >= 0)
            check_later(p, old);
        else
            s_.lost.push_back(static_cast<int32_t>(p));
    }

    bool beside_danger(intptr_t p) const {
        return ((now_[p - 1] | now_[p + 1] | now_[p - pw_] | now_[p + pw_]) & DANGER_TILE) != 0;
    }

    // Whether a neighbour one nearer than p's distance d may step to p.
    bool held(intptr_t p, int32_t d) const {
        const intptr_t pw = pw_;
        const int32_t* const dist = d_;
        const uint8_t* const now = now_;
        bool held = false;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const intptr_t from = p - DX[i] - DY[i] * pw;
            held |= ((now[from] & SPREADS) != 0) & (dist[from] == d - 1) & step_open_at_once(now, from, i, pw);
        }
        return held;
    }

    // Level by level, a tile that no longer has a neighbour one nearer that may
    // step to it loses its distance, and the tiles counted from it are checked.
    bool drop_unsupported() {
        std::vector<std::vector<int32_t>>& b = s_.buckets;
        for (size_t level = 0; level < b.size(); ++level) {
            if (b[level].empty()) continue;
            const int32_t* const tiles = next_bucket_made(level);
            const size_t count = b[level].size();
            for (size_t k = 0; k < count; ++k) {
                const intptr_t p = tiles[k];
                const auto d = static_cast<int32_t>(level);
                if (d_[p] != d || held(p, d)) continue;
                set(p, CLOSED);
                s_.lost.push_back(static_cast<int32_t>(p));
                recheck_after(p, d);
            }
            b[level].clear();
            if (budget_ < 0) return false;
        }
        return true;
    }

    // The tiles of bucket `level`, which stay where they are while the level is
    // taken: what it enters goes to the next bucket, made here if need be.
    const int32_t* next_bucket_made(size_t level) {
        std::vector<std::vector<int32_t>>& b = s_.buckets;
        if (b.size() == level + 1) b.emplace_back();
        return b[level].data();
    }

    void reach(intptr_t p, int32_t d) {
        set(p, d);
        std::vector<std::vector<int32_t>>& b = s_.buckets;
        if (b.size() <= static_cast<size_t>(d)) b.resize(static_cast<size_t>(d) + 1);
        b[static_cast<size_t>(d)].push_back(static_cast<int32_t>(p));
        --budget_;
    }

    // The best distance p's neighbours offer, -1 for none.
    int32_t best_offered(intptr_t p) const {
        const intptr_t pw = pw_;
        const int32_t* const dist = d_;
        const uint8_t* const now = now_;
        int32_t best = INT32_MAX;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const intptr_t from = p - DX[i] - DY[i] * pw;
            const int32_t d = dist[from];
            const bool offers = ((now[from] & SPREADS) != 0) & (d >= 0) & step_open_at_once(now, from, i, pw);
            best = std::min(best, offers ? d + 1 : INT32_MAX);
        }
        return best == INT32_MAX ? -1 : best;
    }

    // The dropped tiles take the best their neighbours offer, and everything
    // beside a change spreads on, nearest first, lowering what it reaches.
    bool spread_again(const std::vector<int32_t>& changed) {
        std::vector<std::vector<int32_t>>& b = s_.buckets;
        for (int32_t p : s_.lost) {
            if (d_[p] >= 0) continue;
            const int32_t best = best_offered(p);
            if (best >= 0) reach(p, best);
        }
        for (int32_t c : changed) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const intptr_t p = c + dy * pw_ + dx;
                    if ((now_[p] & SPREADS) && d_[p] >= 0) reach(p, d_[p]);
                }
            }
        }
        const intptr_t pw = pw_;
        for (size_t level = 0; level < b.size(); ++level) {
            if (b[level].empty()) continue;
            const int32_t* const tiles = next_bucket_made(level);
            const size_t count = b[level].size();
            const auto d = static_cast<int32_t>(level);
            // Unreached tiles hold less than 0, above every distance unsigned.
            const auto further = static_cast<uint32_t>(d + 1);
            const int32_t* const dist = d_;
            const uint8_t* const now = now_;
            for (size_t k = 0; k < count; ++k) {
                const intptr_t p = tiles[k];
                if (dist[p] != d) continue;
                // Every step's test at once, without branches, as the
                // neighbours' distances are hard to foretell; the steps are then
                // taken in order, and none of them changes another's test.
                uint32_t lowered = 0;
#pragma GCC unroll 8
                for (int i = 0; i < 8; ++i) {
                    const intptr_t n = p + DX[i] + DY[i] * pw;
                    const bool take = (static_cast<uint32_t>(dist[n]) > further) & step_open_at_once(now, p, i, pw);
                    lowered |= static_cast<uint32_t>(take) << i;
                }
                for (; lowered; lowered &= lowered - 1) {
                    const int i = __builtin_ctz(lowered);
                    reach(p + DX[i] + DY[i] * pw, d + 1);
                }
            }
            b[level].clear();
            if (budget_ < 0) return false;
        }
        return true;
    }

    DangerStorage& s_;
    const int pw_;
    const int width_;
    const int height_;
    int32_t* d_ = nullptr;
    const uint8_t* now_ = nullptr;
    int64_t budget_ = 0;
};

}  // namespace

// The tiles that hold items, one byte each: the environment update keeps them
// while it follows the level; otherwise one walk over the item list.
const uint8_t* tiles_holding_items(const Level& level) {
    const EnvironmentScratch& env = level.scratch().environment;
    if (env.kept && env.width == level.width && env.height == level.height) return env.covered.data();
    std::vector<uint8_t>& holds = level.scratch().item_tiles;
    const int w = level.width;
    const int h = level.height;
    holds.assign(static_cast<size_t>(w) * h, 0);
    uint8_t* const cells = holds.data();
    for (const Item* item = level.items; item;) {
        // Read before the store, which the compiler must take to reach anything.
        const Item* const next = item->next;
        const int x = item->x;
        const int y = item->y;
        if (x >= 0 && y >= 0 && x < w && y < h) cells[static_cast<size_t>(y) * w + x] = 1;
        item = next;
    }
    return cells;
}

IntGrid Level::danger_map() {
    if (width <= 0 || height <= 0) return unreached_map(*this);
    DangerStorage& storage = scratch().danger;
    storage.cache_follows = false;
    const PaddedFrame f(*this);
    const uint8_t* holds_item = tiles_holding_items(*this);
    int32_t* distance = framed_distances(f, storage.distance);
    {
        DangerSearch search(storage);
        search.run(*this, distance, holds_item);
    }
    // Kept for following the changes to come (the next search sizes its kinds afresh).
    std::swap(storage.kept_kind, storage.kind);
    storage.kept_width = width;
    storage.kept_height = height;
    return distances_of(f, distance);
}

namespace {

// The danger map of the level now: the last one followed through the changes
// since, or a whole search when there is none to follow or following costs more.
IntGrid followed_danger_map(Level& level) {
    DangerStorage& storage = level.scratch().danger;
    if (level.width <= 0 || level.height <= 0 || storage.kept_width != level.width ||
        storage.kept_height != level.height)
        return level.danger_map();
    const uint8_t* holds_item = tiles_holding_items(level);
    bool few = false;
    {
        DangerSearch search(storage);
        few = search.classify_changes(level, holds_item, storage.kept_kind.data(), storage.changed,
                                      DangerFollower::most_changes(level.width, level.height));
    }
    DangerFollower follower(storage, level.width, level.height);
    if (!few || !follower.follow(storage.changed, storage.distance.data())) return level.danger_map();
    std::swap(storage.kept_kind, storage.kind);
    const PaddedFrame f(level);
    IntGrid& cache = level.danger_cache;
    if (!storage.cache_follows || cache.width() != level.width || cache.height() != level.height)
        return distances_of(f, storage.distance.data());
    // The cached map is the last one followed: only what changed is written.
    int32_t* cells = cache.writable();
    const int32_t* distance = storage.distance.data();
    for (int32_t p : storage.touched) {
        const int y = p / f.pw - 1;
        cells[y * level.width + p - (y + 1) * f.pw - 1] = distance[p];
    }
    return cache;
}

}  // namespace

int Level::danger_distance(int x, int y) {
    if (!in_bounds(x, y)) return NO_DANGER_DISTANCE;
    if (!danger_cache_valid) {
        danger_cache = followed_danger_map(*this);
        danger_cache_valid = true;
        scratch().danger.cache_follows = true;
    }
    int d = danger_cache.get(x, y);
    return d == -1 ? NO_DANGER_DISTANCE : d;
}
