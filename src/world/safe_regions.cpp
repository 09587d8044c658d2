#include "world/safe_regions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/byte_lanes.h"
#include "world/level.h"
#include "world/level_scratch.h"
#include "world/terrain_bits.h"
#include "world/union_find.h"

namespace {

int32_t pack(int x, int y) {
    return y * 65536 + x;
}

// Bit x of `words` is set on the safe-region members of a row of `width`
// tiles: walkable, and at least `threshold` from danger (an unreached tile is
// as far as can be).
void member_bits(const int32_t* terrain, const int32_t* danger, int width, int threshold,
                 std::vector<uint64_t>& words) {
    words.assign(static_cast<size_t>(width + 63) / 64 + 1, 0);
    // One signed comparison of d ^ bias with limit: a bias at the sign bit makes
    // it compare d as unsigned, so that an unreached tile (-1) is farther than
    // any threshold up to the distance it stands for; past that, and at 0 and
    // below (where every tile is far enough), it compares d as it is.
    const bool unreached_counts = threshold >= 1 && threshold <= NO_DANGER_DISTANCE;
    const int32_t bias = unreached_counts ? INT32_MIN : 0;
    const int32_t limit = threshold <= 0 ? INT32_MIN : (threshold - 1) ^ bias;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Ints4 far[4];
        for (int k = 0; k < 4; ++k) far[k] = (load_ints4(danger + x + 4 * k) ^ bias) > limit;
        Bytes16 walkable = (terrain_bits16(terrain + x) & static_cast<int8_t>(TB_WALKABLE)) != 0;
        uint64_t bits = lane_bits(walkable & narrow(far[0], far[1], far[2], far[3]));
        words[static_cast<size_t>(x) / 64] |= bits << (x % 64);
    }
    for (; x < width; ++x) {
        int32_t d = danger[x] == -1 ? NO_DANGER_DISTANCE : danger[x];
        if ((terrain_bits(terrain[x]) & TB_WALKABLE) && d >= threshold)
            words[static_cast<size_t>(x) / 64] |= uint64_t{1} << (x % 64);
    }
}

// Appends the runs of set bits of a row of `width` tiles, whose words hold no
// bit at or past `width`, as runs[count ..]; returns the new count. The k-th
// start bit and the k-th end bit (a clear bit after a set one) bound the k-th
// run, so the two are found apart.
size_t split_runs(const std::vector<uint64_t>& words, int width, MemberRun* runs, size_t count) {
    const size_t n_words = static_cast<size_t>(width) / 64 + 1;
    size_t starts = count;
    size_t ends = count;
    uint64_t carry = 0;  // the last bit of the word before
    for (size_t w = 0; w < n_words; ++w) {
        const uint64_t bits = words[w];
        const uint64_t before = (bits << 1) | carry;
        carry = bits >> 63;
        const int base = static_cast<int>(w * 64);
        for (uint64_t first = bits & ~before; first != 0; first &= first - 1)
            runs[starts++].x0 = base + __builtin_ctzll(first);
        for (uint64_t last = before & ~bits; last != 0; last &= last - 1)
            runs[ends++].x1 = base + __builtin_ctzll(last);
    }
    return starts;
}

// Cells from .. to - 1 of a row become `value`, eight at a time: the cells up
// to seven past the end are written too, for what comes after to write again.
void fill_over(int32_t* line, int from, int to, int32_t value) {
    const Ints4 lanes = Ints4{} + value;
    for (int x = from; x < to; x += 8) {
        store_ints4(line + x, lanes);
        store_ints4(line + x + 4, lanes);
    }
}

// How many tiles the two searches of searched_join take in all before leaving
// the question to a whole labelling: enough to walk around a few obstacles
// between tiles a screen apart, a small part of what a labelling costs.
constexpr int JOIN_SEARCH_TILES = 4096;

// For each heading towards a target (the signs of its dx and dy, plus one),
// the eight steps from the one leading farthest away to the one leading
// nearest: a search that stacks them in this order takes the best first.
struct StepOrder {
    int8_t step[3][3][8];
    StepOrder() : step{} {
        for (int sy = -1; sy <= 1; ++sy) {
            for (int sx = -1; sx <= 1; ++sx) {
                int8_t* order = step[sy + 1][sx + 1];
                for (int k = 0; k < 8; ++k) order[k] = static_cast<int8_t>(k);
                std::stable_sort(order, order + 8, [&](int8_t a, int8_t b) {
                    return DIR8[a].dx * sx + DIR8[a].dy * sy < DIR8[b].dx * sx + DIR8[b].dy * sy;
                });
            }
        }
    }
};

int sign(int v) {
    return (v > 0) - (v < 0);
}

uint16_t tag_root(JoinMemo& memo, uint16_t tag) {
    while (memo.parent[tag] != tag) {
        memo.parent[tag] = memo.parent[memo.parent[tag]];
        tag = memo.parent[tag];
    }
    return tag;
}

// The root of the joined sets; a set with a complete region makes the joined one complete.
uint16_t unite_tags(JoinMemo& memo, uint16_t a, uint16_t b) {
    if (a == 0 || a == b) return b;
    if (b == 0) return a;
    memo.parent[b] = a;
    memo.complete[a] = static_cast<uint8_t>(memo.complete[a] | memo.complete[b]);
    return a;
}

// A tag of a set of its own, or 0 when the memo holds all it can.
uint16_t new_tag(JoinMemo& memo) {
    if (memo.parent.size() > 0xFFFF) return 0;
    const auto tag = static_cast<uint16_t>(memo.parent.size());
    memo.parent.push_back(tag);
    memo.complete.push_back(0);
    return tag;
}

// The memo for `threshold`, or the one used longest ago made over for it.
JoinMemo& memo_for(LevelScratch& s, int threshold, size_t n_tiles) {
    JoinMemo* memo = &s.join_memos[0];
    for (JoinMemo& m : s.join_memos) {
        if (m.threshold == threshold) {
            memo = &m;
            break;
        }
        if (m.last_used < memo->last_used) memo = &m;
    }
    if (memo->threshold != threshold || memo->tags.size() != n_tiles) {
        memo->forget();
        if (memo->tags.size() != n_tiles) memo->tags.assign(n_tiles, 0);
        memo->threshold = threshold;
    }
    memo->last_used = ++s.join_clock;
    return *memo;
}

// Whether (x1, y1) and (x2, y2) are in one safe region for `threshold`: 1 or
// 0, or -1 when the searches gave up. Two depth-first searches over the
// members, one from each tile, each heading for the other's tile, take a tile
// in turn; they are joined when one reaches a tile the other has stacked or
// whose tag is in the other's set, and not when either runs out of tiles or
// finds its own region complete first. What they learn goes into `memo`.
int searched_join(Level& level, JoinMemo* memo, int x1, int y1, int x2, int y2, int threshold) {
    static const StepOrder order;
    level.danger_distance(0, 0);
    const int width = level.width;
    const int height = level.height;
    const int32_t* danger = level.danger_cache.data();
    const int32_t* ter = level.terrain.data();
    auto member = [&](int i) {
        const int32_t d = danger[i] == -1 ? NO_DANGER_DISTANCE : danger[i];
        return (terrain_bits(ter[i]) & TB_WALKABLE) && d >= threshold;
    };
    const int first = y1 * width + x1;
    const int second = y2 * width + x2;
    if (!member(first) || !member(second)) return 0;
    if (first == second) return 1;
    // Each side's set in the memo, 0 while it has none.
    uint16_t root[2] = {0, 0};
    if (memo) {
        const uint16_t t1 = memo->tags[static_cast<size_t>(first)];
        const uint16_t t2 = memo->tags[static_cast<size_t>(second)];
        root[0] = t1 ? tag_root(*memo, t1) : 0;
        root[1] = t2 ? tag_root(*memo, t2) : 0;
        if (root[0] != 0 && root[0] == root[1]) return 1;
        if ((root[0] && memo->complete[root[0]]) || (root[1] && memo->complete[root[1]])) return 0;
    }

    // Marks: 1 and 2 a tile stacked by the first or the second search, 3 a
    // tile that is no member; every mark is cleared again at the end.
    LevelScratch& s = level.scratch();
    std::vector<uint8_t>& marks = s.join_marks;
    std::vector<int32_t>& marked = s.join_marked;
    std::vector<int32_t>* stacks = s.join_stacks;
    marks.resize(static_cast<size_t>(width) * height);
    marked.clear();
    stacks[0].clear();
    stacks[1].clear();
    auto mark = [&](int i, uint8_t m) {
        marks[static_cast<size_t>(i)] = m;
        marked.push_back(i);
    };
    mark(first, 1);
    mark(second, 2);
    stacks[0].push_back(pack(x1, y1));
    stacks[1].push_back(pack(x2, y2));
    const int target_x[2] = {x2, x1};
    const int target_y[2] = {y2, y1};
    int joined = -1;
    int whole = -1;  // the side whose region every tile it marked makes up
    for (int taken = 0; taken < JOIN_SEARCH_TILES && joined < 0; ++taken) {
        const int side = taken & 1;
        std::vector<int32_t>& stack = stacks[side];
        if (stack.empty()) {
            joined = 0;
            whole = side;
            break;
        }
        const int32_t at = stack.back();
        stack.pop_back();
        const int x = at & 0xFFFF;
        const int y = at >> 16;
        const auto mine = static_cast<uint8_t>(side + 1);
        const int8_t* steps = order.step[sign(target_y[side] - y) + 1][sign(target_x[side] - x) + 1];
        for (int k = 0; k < 8; ++k) {
            const int nx = x + DIR8[steps[k]].dx;
            const int ny = y + DIR8[steps[k]].dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const int i = ny * width + nx;
            const uint8_t m = marks[static_cast<size_t>(i)];
            if (m == mine || m == 3) continue;
            if (m != 0) {
                joined = 1;
                break;
            }
            if (!member(i)) {
                mark(i, 3);
                continue;
            }
            const uint16_t tag = memo ? memo->tags[static_cast<size_t>(i)] : 0;
            if (tag != 0) {
                const uint16_t r = tag_root(*memo, tag);
                if (r == root[1 - side]) {
                    joined = 1;
                    break;
                }
                root[side] = unite_tags(*memo, root[side], r);
                // The other side's tile has no tag of this region, so it lies outside.
                if (memo->complete[root[side]]) {
                    joined = 0;
                    break;
                }
            }
            mark(i, mine);
            stack.push_back(pack(nx, ny));
        }
    }
    if (memo && joined >= 0) {
        // Every tile a side stacked is in its region; when joined, both sides' are one.
        uint16_t tag[2] = {root[0] ? root[0] : new_tag(*memo), root[1]};
        if (joined == 1)
            tag[1] = tag[0] = unite_tags(*memo, tag[0], root[1]);
        else if (tag[1] == 0)
            tag[1] = new_tag(*memo);
        if (whole >= 0 && tag[whole] != 0) memo->complete[tag[whole]] = 1;
        for (int32_t i : marked) {
            const uint8_t m = marks[static_cast<size_t>(i)];
            uint16_t& t = memo->tags[static_cast<size_t>(i)];
            if (m == 3 || t != 0 || tag[m - 1] == 0) continue;
            t = tag[m - 1];
            memo->tagged.push_back(i);
        }
    }
    for (int32_t i : marked) marks[static_cast<size_t>(i)] = 0;
    return joined;
}
}  // namespace

int uf_find(IntGrid& grid, int x, int y) {
    const int width = grid.width();
    const int32_t* cells = grid.data();
    int32_t start = cells[y * width + x];
    if (start == -1) return -1;
    int32_t root = start;
    for (;;) {
        int32_t parent = cells[(root >> 16) * width + (root & 0xFFFF)];
        if (parent == root || parent == -1) break;
        root = parent;
    }
    // A cell that names its root already needs no compression, and no copy of a shared grid.
    if (start == root) return root;
    // Path compression: every cell on the way now names the root.
    int32_t* writable = grid.writable();
    int32_t at = pack(x, y);
    while (at != root) {
        int32_t& cell = writable[(at >> 16) * width + (at & 0xFFFF)];
        int32_t parent = cell;
        cell = root;
        at = parent;
    }
    return root;
}

IntGrid Level::safe_regions(int threshold) {
    IntGrid labels(width, height, IntGrid::Unset{});
    const int n_tiles = width * height;
    if (n_tiles <= 0) return labels;
    danger_distance(0, 0);
    const int32_t* danger = danger_cache.data();
    const int32_t* ter = terrain.data();

    // The members come in runs along the rows, in row-major order. A run that
    // touches no run of the row above (diagonally counts) starts a set of its
    // own; any other takes the set of the first run it touches there and joins
    // the sets of the others. The sets are numbered as they start, and of two
    // joined the smaller number stays, so each set's number is that of its
    // first run, whose first tile is the set's first tile.
    LevelScratch& s = scratch();
    std::vector<MemberRun>& runs = s.region_runs;
    std::vector<int32_t>& parent = s.region_parents;  // of the set numbers
    std::vector<int32_t>& first_tile = s.region_first_tiles;
    std::vector<int32_t>& row_first = s.region_row_first;
    std::vector<uint64_t>& members = s.region_members;
    row_first.resize(static_cast<size_t>(height) + 1);
    // A row holds at most one run for every two tiles.
    const size_t row_most = static_cast<size_t>(width) / 2 + 1;
    size_t count = 0;
    int32_t sets = 0;
    size_t above = 0;
    for (int y = 0; y < height; ++y) {
        const size_t row = count;
        row_first[static_cast<size_t>(y)] = static_cast<int32_t>(row);
        if (runs.size() < row + row_most) runs.resize(std::max(row + row_most, runs.size() * 2));
        if (parent.size() < static_cast<size_t>(sets) + row_most) {
            parent.resize(std::max(static_cast<size_t>(sets) + row_most, parent.size() * 2));
            first_tile.resize(parent.size());
        }
        member_bits(ter + y * width, danger + y * width, width, threshold, members);
        count = split_runs(members, width, runs.data(), row);
        for (size_t r = row; r < count; ++r) {
            MemberRun& run = runs[r];
            // Runs above that end before this one's left neighbour touch no later run either.
            while (above < row && runs[above].x1 < run.x0) ++above;
            size_t a = above;
            if (a == row || runs[a].x0 > run.x1) {
                parent[static_cast<size_t>(sets)] = sets;
                first_tile[static_cast<size_t>(sets)] = pack(run.x0, y);
                run.set = sets++;
                continue;
            }
            int32_t set = uf_root(parent.data(), runs[a].set);
            int32_t last = runs[a].set;
            for (++a; a < row && runs[a].x0 <= run.x1; ++a) {
                // Neighbouring runs above mostly share a number already.
                if (runs[a].set == last) continue;
                last = runs[a].set;
                const int32_t other = uf_root(parent.data(), last);
                if (other < set) {
                    parent[static_cast<size_t>(set)] = other;
                    set = other;
                } else if (other > set) {
                    parent[static_cast<size_t>(other)] = set;
                }
            }
            run.set = set;
        }
        above = row;
    }
    row_first[static_cast<size_t>(height)] = static_cast<int32_t>(count);
    // A set's parent has a smaller number, so one pass in order leaves every
    // set naming its root.
    for (size_t k = 0; k < static_cast<size_t>(sets); ++k) parent[k] = parent[static_cast<size_t>(parent[k])];
    // Every member names its set's first tile, every other tile -1, row by row
    // and left to right. Each stretch writes again what the one before wrote
    // past its end; the stretches of the rows too near the grid's end are
    // written exactly.
    int32_t* cells = labels.writable();
    for (int y = 0; y < height; ++y) {
        int32_t* line = cells + y * width;
        const auto end = static_cast<size_t>(row_first[static_cast<size_t>(y) + 1]);
        int x = 0;
        if ((height - 1 - y) * width < 8) {
            for (auto r = static_cast<size_t>(row_first[static_cast<size_t>(y)]); r < end; ++r) {
                const MemberRun& run = runs[r];
                std::fill(line + x, line + run.x0, -1);
                std::fill(line + run.x0, line + run.x1,
                          first_tile[static_cast<size_t>(parent[static_cast<size_t>(run.set)])]);
                x = run.x1;
            }
            std::fill(line + x, line + width, -1);
            continue;
        }
        for (auto r = static_cast<size_t>(row_first[static_cast<size_t>(y)]); r < end; ++r) {
            const MemberRun& run = runs[r];
            fill_over(line, x, run.x0, -1);
            fill_over(line, run.x0, run.x1, first_tile[static_cast<size_t>(parent[static_cast<size_t>(run.set)])]);
            x = run.x1;
        }
        fill_over(line, x, width, -1);
    }
    return labels;
}

bool Level::same_safe_region(int x1, int y1, int x2, int y2, int threshold) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return false;
    // A negative threshold would match the empty cache's marker, so nothing kept serves it.
    if (threshold != safe_region_threshold || threshold < 0) {
        // The labelling for the last threshold moves to the spares, and the one asked
        // for comes out of them or is left to the searches.
        LevelScratch& s = scratch();
        constexpr int SAFE_REGION_SPARES = LevelScratch::SAFE_REGION_SPARES;
        IntGrid* const safe_region_spare = s.safe_region_spare;
        int32_t* const safe_region_spare_threshold = s.safe_region_spare_threshold;
        int found = -1;
        for (int i = 0; i < SAFE_REGION_SPARES && threshold >= 0; ++i)
            if (safe_region_spare_threshold[i] == threshold) found = i;
        IntGrid wanted = found >= 0 ? safe_region_spare[found] : IntGrid();
        int last = found >= 0 ? found : SAFE_REGION_SPARES - 1;
        for (int i = last; i > 0; --i) {
            safe_region_spare[i] = safe_region_spare[i - 1];
            safe_region_spare_threshold[i] = safe_region_spare_threshold[i - 1];
        }
        safe_region_spare[0] = safe_region_threshold >= 0 ? safe_region_cache : IntGrid();
        safe_region_spare_threshold[0] = safe_region_threshold;
        // An empty labelling is built only when a search gives up.
        safe_region_cache = found >= 0 ? wanted : IntGrid();
        safe_region_threshold = threshold;
    }
    if (safe_region_cache.empty()) {
        JoinMemo* memo =
            threshold >= 0 ? &memo_for(scratch(), threshold, static_cast<size_t>(width) * height) : nullptr;
        const int joined = searched_join(*this, memo, x1, y1, x2, y2, threshold);
        if (joined >= 0) return joined == 1;
        safe_region_cache = safe_regions(threshold);
    }
    int r1 = uf_find(safe_region_cache, x1, y1);
    if (r1 == -1) return false;
    return r1 == uf_find(safe_region_cache, x2, y2);
}

// One byte per tile: 1 on the tiles same_safe_region (x, y, tile, 0) accepts.
// A member whose cell names the root directly is in the region; any other cell
// is looked up.
void safe_region_of(Level& level, int x, int y, std::vector<uint8_t>& in_region) {
    bool member = level.same_safe_region(x, y, x, y, 0);
    in_region.assign(static_cast<size_t>(level.width) * level.height, 0);
    if (!member) return;
    if (level.safe_region_cache.empty()) level.safe_region_cache = level.safe_regions(0);
    IntGrid& labels = level.safe_region_cache;
    int32_t root = uf_find(labels, x, y);
    // The labelling safe_regions builds names the root in every member's cell;
    // other members (the grid may come from elsewhere) are looked up.
    const int n_tiles = level.width * level.height;
    const int32_t* cells = labels.data();
    uint8_t* __restrict region = in_region.data();
    const int width = level.width;
    bool direct = true;
    for (int i = 0; i < n_tiles; ++i) {
        int32_t cell = cells[i];
        region[i] = cell == root;
        if (cell == root || cell == -1) continue;
        // uf_find stops at a cell that names itself or a non-member.
        int32_t next = cells[(cell >> 16) * width + (cell & 0xFFFF)];
        direct &= next == cell || next == -1;
    }
    if (direct) return;
    for (int ty = 0; ty < level.height; ++ty) {
        for (int tx = 0; tx < level.width; ++tx) {
            int32_t i = ty * level.width + tx;
            int32_t cell = labels.data()[i];
            if (cell != root && cell != -1) region[i] = uf_find(labels, tx, ty) == root;
        }
    }
}

void Level::mark_start_region_known(int x, int y) {
    // Same answers as asking same_safe_region for every tile and its neighbours.
    std::vector<uint8_t> in_region;
    safe_region_of(*this, x, y, in_region);
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            bool near_region = in_region[ty * width + tx];
            for (int i = 0; i < 8 && !near_region; ++i) {
                int nx = tx + DIR8[i].dx;
                int ny = ty + DIR8[i].dy;
                near_region = in_bounds(nx, ny) && in_region[ny * width + nx];
            }
            if (near_region) set_tile_flag(tx, ty, TILE_KNOWN, true);
        }
    }
}
