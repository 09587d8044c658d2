#include "world/safe_regions.h"

#include <algorithm>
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
    const int32_t far_counts = NO_DANGER_DISTANCE >= threshold ? -1 : 0;
    const Ints4 unreached = Ints4{} - 1;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Ints4 far[4];
        for (int k = 0; k < 4; ++k) {
            Ints4 d = load_ints4(danger + x + 4 * k);
            far[k] = (d >= threshold) | ((d == unreached) & far_counts);
        }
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

// The first x at or after `from` whose bit is `set` (the row's width when none).
int next_bit(const std::vector<uint64_t>& words, int from, int width, bool set) {
    if (from >= width) return width;
    size_t w = static_cast<size_t>(from) / 64;
    uint64_t word = (set ? words[w] : ~words[w]) & (~uint64_t{0} << (from % 64));
    while (word == 0) {
        if (++w * 64 >= static_cast<size_t>(width)) return width;
        word = set ? words[w] : ~words[w];
    }
    const int x = static_cast<int>(w * 64) + __builtin_ctzll(word);
    return x < width ? x : width;
}
// The smaller index becomes the root, so every set's root is its first tile.
void unite(int32_t* parent, int32_t a, int32_t b) {
    int32_t ra = uf_root(parent, a);
    int32_t rb = uf_root(parent, b);
    if (ra < rb)
        parent[rb] = ra;
    else if (rb < ra)
        parent[ra] = rb;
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

    // The members come in runs along the rows, in row-major order. A run joins
    // every run of the row above that it touches, diagonally too; the smaller
    // index becomes the root, so every set's root is its first run, whose first
    // tile is the set's first tile.
    std::vector<MemberRun>& runs = scratch().region_runs;
    std::vector<int32_t>& parent = scratch().region_parents;
    std::vector<uint64_t> members;  // the row's, a few words
    runs.clear();
    parent.clear();
    size_t above = 0;
    for (int y = 0; y < height; ++y) {
        const size_t row = runs.size();
        member_bits(ter + y * width, danger + y * width, width, threshold, members);
        for (int x = next_bit(members, 0, width, true); x < width; x = next_bit(members, x, width, true)) {
            const int x0 = x;
            x = next_bit(members, x, width, false);
            const auto self = static_cast<int32_t>(runs.size());
            runs.push_back({y, x0, x});
            parent.push_back(self);
            // Runs above that end before this one's left neighbour touch no later run either.
            while (above < row && runs[above].x1 < x0) ++above;
            for (size_t a = above; a < row && runs[a].x0 <= x; ++a) unite(parent.data(), self, static_cast<int32_t>(a));
        }
        above = row;
    }
    // A run's parent comes before it, so one pass in order leaves every run
    // naming its root.
    for (size_t r = 0; r < parent.size(); ++r) parent[r] = parent[static_cast<size_t>(parent[r])];
    // Every member names its set's first tile, every other tile -1; a root
    // comes before its runs.
    int32_t* cells = labels.writable();
    std::fill(cells, cells + n_tiles, -1);
    for (size_t r = 0; r < runs.size(); ++r) {
        const MemberRun& run = runs[r];
        const MemberRun& root = runs[static_cast<size_t>(parent[r])];
        std::fill(cells + run.y * width + run.x0, cells + run.y * width + run.x1, pack(root.x0, root.y));
    }
    return labels;
}

bool Level::same_safe_region(int x1, int y1, int x2, int y2, int threshold) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return false;
    // A negative threshold would match the empty cache's marker, so it always rebuilds.
    if (threshold != safe_region_threshold || threshold < 0) {
        // The labelling for the last threshold moves to the spares, and the one asked
        // for comes out of them or is built.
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
        safe_region_cache = found >= 0 ? wanted : safe_regions(threshold);
        safe_region_threshold = threshold;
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
