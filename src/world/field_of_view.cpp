#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/level.h"
#include "world/level_scratch.h"
#include "world/sight_index.h"
#include "world/terrain.h"

namespace {

int sign_of(int v) {
    return (v > 0) - (v < 0);
}
int max_of(int a, int b) {
    return a > b ? a : b;
}
int min_of(int a, int b) {
    return a < b ? a : b;
}

}  // namespace

// --- SightIndex ---

namespace {

uint8_t opaque_of(int32_t type) {
    return static_cast<uint32_t>(type) < static_cast<uint32_t>(TERRAIN_COUNT) &&
                   (TERRAIN_TABLE[type].flags & TF_TRANSPARENT)
               ? 0
               : 1;
}

}  // namespace

void SightIndex::build(const Level& level) {
    const int32_t* terrain = level.terrain.data();
    // Every acting creature computes its view on the same terrain most turns.
    // Storage that is shared is never written, so while the level's grid is the
    // one shared here its terrain is the one indexed.
    if (level.width == width_ && level.height == height_ && terrain && !seen_.empty()) {
        if (terrain != terrain_.data()) follow(level);
        return;
    }
    width_ = level.width;
    height_ = level.height;
    terrain_ = level.terrain;
    for (RememberedView& view : views_) view.kept = false;
    size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (terrain) seen_.assign(terrain, terrain + n);
    int sw = width_ + 1;
    sums_.assign(static_cast<size_t>(sw) * static_cast<size_t>(height_ + 1), 0);
    opaque_.resize(n);
    uint8_t opaque_type[TERRAIN_COUNT];
    for (int t = 0; t < TERRAIN_COUNT; ++t) opaque_type[t] = opaque_of(t);
    for (int y = 0; y < height_; ++y) {
        int32_t* row = sums_.data() + (y + 1) * sw;
        const int32_t* above = row - sw;
        const int32_t* cells = terrain + y * width_;
        uint8_t* opaque = opaque_.data() + y * width_;
        int run = 0;
        for (int x = 0; x < width_; ++x) {
            int32_t t = cells[x];
            opaque[x] = static_cast<uint32_t>(t) < static_cast<uint32_t>(TERRAIN_COUNT) ? opaque_type[t] : 1;
            run += opaque[x];
            row[x + 1] = above[x + 1] + run;
        }
    }
}

// Most terrain changes (land soaking into mud, mud into water) leave every tile
// as opaque as it was; the few tiles that change are counted into the sums.
void SightIndex::let_go() {
    terrain_ = IntGrid();
}

void SightIndex::follow(const Level& level) {
    int32_t* before = seen_.data();
    const int32_t* now = level.terrain.data();
    const int n = width_ * height_;
    changed_.clear();
    auto note_changes = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (before[i] != now[i] && opaque_of(now[i]) != opaque_[i]) changed_.push_back(i);
        }
    };
    // A few dozen tiles change in an update: whole blocks are compared at once
    // and only those that differ are looked into.
    constexpr int BLOCK = 256;
    constexpr int CHUNK = 16;
    int start = 0;
    for (; start + BLOCK <= n; start += BLOCK) {
        if (std::memcmp(before + start, now + start, BLOCK * sizeof(int32_t)) == 0) continue;
        for (int chunk = start; chunk < start + BLOCK; chunk += CHUNK) {
            int32_t differs = 0;
            for (int k = 0; k < CHUNK; ++k) differs |= before[chunk + k] ^ now[chunk + k];
            if (differs) note_changes(chunk, chunk + CHUNK);
        }
        std::memcpy(before + start, now + start, BLOCK * sizeof(int32_t));
    }
    note_changes(start, n);
    std::memcpy(before + start, now + start, static_cast<size_t>(n - start) * sizeof(int32_t));
    terrain_ = level.terrain;
    if (changed_.empty()) return;
    // A tile counts in the sums of every cell to the right of it and below it.
    // Going down the rows from the first change, `counted` holds what the
    // changes above add to each column, and every row gets it added whole.
    const int width = width_;
    const int height = height_;
    const int sw = width + 1;
    counted_.assign(static_cast<size_t>(sw), 0);
    int32_t* counted = counted_.data();
    size_t next = 0;
    int from = sw;  // the first column any change above reaches
    for (int r = changed_[0] / width + 1; r <= height; ++r) {
        for (; next < changed_.size() && changed_[next] / width == r - 1; ++next) {
            const int32_t i = changed_[next];
            const int x = i % width;
            opaque_[i] = opaque_of(now[i]);
            forget_views_around(i);
            const int32_t delta = opaque_[i] ? 1 : -1;
            for (int c = x + 1; c <= width; ++c) counted[c] += delta;
            from = min_of(from, x + 1);
        }
        int32_t* row = sums_.data() + r * sw;
        for (int c = from; c <= width; ++c) row[c] += counted[c];
    }
}

void SightIndex::forget_views_around(int32_t tile) {
    const int x = tile % width_;
    const int y = tile / width_;
    for (RememberedView& view : views_) {
        if (x >= view.left && x <= view.right && y >= view.top && y <= view.bottom) view.kept = false;
    }
}

const SightIndex::RememberedView* SightIndex::recall(int x, int y) {
    for (RememberedView& view : views_) {
        if (!view.kept || view.x != x || view.y != y) continue;
        view.used = ++clock_;
        return &view;
    }
    return nullptr;
}

SightIndex::RememberedView& SightIndex::remember(int x, int y) {
    RememberedView* slot = &views_[0];
    for (RememberedView& view : views_) {
        if (!view.kept) {
            slot = &view;
            break;
        }
        if (view.used < slot->used) slot = &view;
    }
    slot->x = x;
    slot->y = y;
    slot->used = ++clock_;
    slot->kept = false;
    slot->clear = 0;
    slot->tiles.clear();
    return *slot;
}

// The ring after the last one that showed a tile was looked at too, along lines
// from the viewer's tile and its neighbours; the tiles strictly between such
// ends lie no farther out than the reach. One ring more is kept all the same.
void SightIndex::settle(RememberedView& view, int reach) const {
    const int margin = reach + 1;
    view.kept = true;
    view.reach = reach;
    view.left = max_of(view.x - margin, 0);
    view.right = min_of(view.x + margin, width_ - 1);
    view.top = max_of(view.y - margin, 0);
    view.bottom = min_of(view.y + margin, height_ - 1);
}

int SightIndex::opaque_in(int x1, int y1, int x2, int y2) const {
    const int32_t* s = sums_.data();
    int sw = width_ + 1;
    return s[(x2 + 1) + (y2 + 1) * sw] - s[x1 + (y2 + 1) * sw] - s[(x2 + 1) + y1 * sw] + s[x1 + y1 * sw];
}

// The stepping line tests the tiles k = 1 .. big - 1 along its major axis, at
// minor offset floor(k * small / big). Whatever blocks a line mostly stands
// next to one of its ends (beside the viewer, or just in front of a tile past
// what is in sight), so those two tiles are tested first. Both coordinates move
// monotonically, so every tested tile lies in the box of those two, and an
// empty box answers at once. Otherwise the rest is walked from both ends
// towards the middle (halving the box further costs more than it saves where
// sight is cluttered).
bool SightIndex::line_of_sight(int x1, int y1, int x2, int y2) const {
    if (x1 < 0 || y1 < 0 || x1 >= width_ || y1 >= height_) return false;
    if (x2 < 0 || y2 < 0 || x2 >= width_ || y2 >= height_) return false;
    return clear_between(x1, y1, x2, y2);
}

bool SightIndex::clear_between(int x1, int y1, int x2, int y2) const {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    if (adx <= 1 && ady <= 1) return true;
    // Equal deltas go along y, as in the plain walk.
    const bool along_x = adx > ady;
    const int big = along_x ? adx : ady;
    const int small = along_x ? ady : adx;
    const int sx = sign_of(dx);
    const int sy = sign_of(dy);
    // The minor offsets of the first and the last tile, small / big and
    // (big - 1) * small / big for 0 <= small <= big, without dividing.
    const int minor_near = small == big ? 1 : 0;
    const int minor_far = small > 0 ? small - 1 : 0;
    int xa, ya, xb, yb;
    if (along_x) {
        xa = x1 + sx;
        xb = x2 - sx;
        ya = y1 + sy * minor_near;
        yb = y1 + sy * minor_far;
    } else {
        ya = y1 + sy;
        yb = y2 - sy;
        xa = x1 + sx * minor_near;
        xb = x1 + sx * minor_far;
    }
    const uint8_t* opaque = opaque_.data();
    int near = xa + ya * width_;
    int far = xb + yb * width_;
    if (opaque[near] | opaque[far]) return false;
    if (big <= 3) return true;
    if (opaque_in(min_of(xa, xb), min_of(ya, yb), max_of(xa, xb), max_of(ya, yb)) == 0) return true;

    const int step_major = along_x ? sx : sy * width_;
    const int step_minor = along_x ? sy * width_ : sx;
    int rest_near = small - minor_near * big;
    int rest_far = (big - 1) * small - minor_far * big;
    for (int lo = 2, hi = big - 2; lo <= hi; ++lo, --hi) {
        near += step_major;
        rest_near += small;
        const bool up = rest_near >= big;
        rest_near -= up ? big : 0;
        near += up ? step_minor : 0;
        far -= step_major;
        rest_far -= small;
        const bool down = rest_far < 0;
        rest_far += down ? big : 0;
        far -= down ? step_minor : 0;
        if (opaque[near] | opaque[far]) return false;
    }
    return true;
}

bool SightIndex::can_see(int vx, int vy, int tx, int ty) const {
    if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) return false;
    if (vx < 0 || vy < 0 || vx >= width_ || vy >= height_) return can_see_from_beside(vx, vy, tx, ty);
    // Every line from the viewer's block to a tile two or more steps off both
    // axes ends through the tile diagonally before it: most tiles just past
    // what is in sight are answered by that one tile. (The one neighbour that
    // would touch the far tile is that tile.)
    const int dx = tx - vx;
    const int dy = ty - vy;
    if (std::abs(dx) >= 2 && std::abs(dy) >= 2 && opaque_[(tx - sign_of(dx)) + (ty - sign_of(dy)) * width_])
        return false;
    // The viewer's own tile first: it answers most questions, and the order of the
    // nine tries cannot change a yes-or-no answer.
    return clear_between(vx, vy, tx, ty) || can_see_from_beside(vx, vy, tx, ty);
}

bool SightIndex::can_see_from_beside(int vx, int vy, int tx, int ty) const {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int ox = vx + dx;
            int oy = vy + dy;
            if (dx == 0 && dy == 0) continue;
            if (ox < 0 || oy < 0 || ox >= width_ || oy >= height_ || opaque_[ox + oy * width_]) continue;
            if (clear_between(ox, oy, tx, ty)) return true;
        }
    }
    return false;
}

// --- sight ---

bool Level::line_of_sight(int x1, int y1, int x2, int y2) const {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return false;
    int dx = x2 - x1;
    int dy = y2 - y1;
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return true;
    bool along_x = std::abs(dx) > std::abs(dy);
    int big = std::abs(along_x ? dx : dy);
    int small = std::abs(along_x ? dy : dx);
    int s_major = sign_of(along_x ? dx : dy);
    int s_minor = sign_of(along_x ? dy : dx);
    int major = (along_x ? x1 : y1) + s_major;
    int minor = along_x ? y1 : x1;
    int target = along_x ? x2 : y2;
    int e = small;
    while (major != target) {
        if (e >= big) {
            e -= big;
            minor += s_minor;
        }
        if (!(along_x ? is_transparent(major, minor) : is_transparent(minor, major))) return false;
        major += s_major;
        e += small;
    }
    return true;
}

bool Level::can_see(int vx, int vy, int tx, int ty) const {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            bool own = dx == 0 && dy == 0;
            if (!own && !is_transparent(vx + dx, vy + dy)) continue;
            if (line_of_sight(vx + dx, vy + dy, tx, ty)) return true;
        }
    }
    return false;
}

namespace {

// Drops TILE_VISIBLE within the square the level's last view reached, or on
// every tile when the flags may hold visible tiles that view did not mark.
void clear_visible(const Level& level, int32_t* flags, const VisibleSquare& last) {
    // Bounds in locals: the stores could otherwise alias them, and the loops
    // would neither keep them in registers nor vectorise.
    const int width = level.width;
    const int count = width * level.height;
    if (last.flags != flags || last.cells != count) {
        for (int i = 0; i < count; ++i) flags[i] &= ~TILE_VISIBLE;
        return;
    }
    const int left = last.left;
    const int right = last.right;
    const int bottom = last.bottom;
    for (int y = last.top; y <= bottom; ++y) {
        int32_t* row = flags + y * width;
        for (int x = left; x <= right; ++x) row[x] &= ~TILE_VISIBLE;
    }
}

// Every tile on the map within `radius` of (x, y) is in view.
void mark_square(const Level& level, int32_t* flags, int x, int y, int radius) {
    const int width = level.width;
    const int left = max_of(x - radius, 0);
    const int right = min_of(x + radius, width - 1);
    const int top = max_of(y - radius, 0);
    const int bottom = min_of(y + radius, level.height - 1);
    for (int row = top; row <= bottom; ++row) {
        int32_t* cells = flags + row * width;
        for (int c = left; c <= right; ++c) cells[c] |= TILE_VISIBLE | TILE_KNOWN;
    }
}

void mark_reach(const Level& level, VisibleSquare& visible, int x, int y, int reach) {
    visible.left = max_of(x - reach, 0);
    visible.right = min_of(x + reach, level.width - 1);
    visible.top = max_of(y - reach, 0);
    visible.bottom = min_of(y + reach, level.height - 1);
}

// The positions j of ring i whose tiles may have an inner tile in view, as
// rising runs: those beside a position seen on ring i - 1 (on any of its four
// edges; a tile one step further from the axis has it as its second inner
// tile), and the corners of both rings: a corner of ring i has its first inner
// tile on ring i itself, one of ring i - 1 may have been seen from its other edge.
void ring_candidates(int i, const std::vector<RingRun>& seen, std::vector<RingRun>& out) {
    out.assign(1, RingRun{-i, -i + 1});
    auto add = [&](int from, int to) {
        RingRun& last = out.back();
        if (from > last.to + 1)
            out.push_back(RingRun{from, to});
        else if (to > last.to)
            last.to = to;
    };
    for (const RingRun& run : seen) add(run.from - (run.from <= 0 ? 1 : 0), run.to + (run.to >= 0 ? 1 : 0));
    add(i - 1, i);
}

}  // namespace

void Level::compute_view(int x, int y) {
    LevelScratch& s = scratch();
    int32_t* flags = tile_flags.writable();
    clear_visible(*this, flags, s.visible);
    s.visible.flags = flags;
    s.visible.cells = width * height;
    s.visible.top = 0;
    s.visible.bottom = -1;
    if (!in_bounds(x, y)) return;
    SightIndex& sight_index = s.sight;
    sight_index.build(*this);
    if (const SightIndex::RememberedView* known = sight_index.recall(x, y)) {
        mark_square(*this, flags, x, y, known->clear);
        for (int32_t tile : known->tiles) flags[tile] |= TILE_VISIBLE | TILE_KNOWN;
        mark_reach(*this, s.visible, x, y, known->reach);
        return;
    }
    SightIndex::RememberedView& view = sight_index.remember(x, y);
    std::vector<int32_t>& shown = view.tiles;

    // Inside the largest square around the viewer that holds nothing opaque, every
    // line from the viewer stays in the square, so every tile there is in sight:
    // the rings out to it show every tile they have on the map.
    int clear = 0;
    for (int step = max_of(width, height); step > 0; step /= 2) {
        while (clear + step < max_of(width, height) &&
               sight_index.opaque_in(max_of(x - clear - step, 0), max_of(y - clear - step, 0),
                                     min_of(x + clear + step, width - 1), min_of(y + clear + step, height - 1)) == 0)
            clear += step;
    }
    mark_square(*this, flags, x, y, clear);
    view.clear = clear;
    const int farthest_ring = max_of(max_of(x, width - 1 - x), max_of(y, height - 1 - y));

    auto visible = [&](int px, int py) { return in_bounds(px, py) && (flags[px + py * width] & TILE_VISIBLE); };
    bool seen = false;
    // T is looked at only when one of its two inner tiles is in view: sight spreads
    // outward from what is already seen. An off-map T is never seen.
    auto visit = [&](int tx, int ty, int ax, int ay, int bx, int by) {
        if (!in_bounds(tx, ty)) return false;
        if (!visible(ax, ay) && !visible(bx, by)) return false;
        if (!sight_index.can_see(x, y, tx, ty)) return false;
        flags[tx + ty * width] |= TILE_VISIBLE | TILE_KNOWN;
        shown.push_back(tx + ty * width);
        seen = true;
        return true;
    };
    // Each ring visits only the positions next to what the ring before showed:
    // a position with neither inner tile in view would be skipped anyway, and the
    // others are visited in the order the whole ring has them. Beyond the clear
    // square the walk starts as if its last ring had shown every position.
    std::vector<RingRun>& seen_at = s.view_rings.seen;
    std::vector<RingRun>& candidates = s.view_rings.candidates;
    seen_at.assign(1, RingRun{-clear, clear});
    int rings = max_of(width, height);
    int reach = min_of(clear, farthest_ring);  // the last ring that showed a tile
    for (int i = clear + 1; i < rings; ++i) {
        seen = false;
        ring_candidates(i, seen_at, candidates);
        seen_at.clear();
        // The order matters at the corners, whose straight-inward tile lies on the same ring.
        for (const RingRun& run : candidates) {
            for (int j = run.from; j <= run.to; ++j) {
                int sj = sign_of(j);
                bool any = visit(x + j, y + i, x + j, y + i - 1, x + j - sj, y + i - 1);
                any |= visit(x + j, y - i, x + j, y - i + 1, x + j - sj, y - i + 1);
                any |= visit(x + i, y + j, x + i - 1, y + j, x + i - 1, y + j - sj);
                any |= visit(x - i, y + j, x - i + 1, y + j, x - i + 1, y + j - sj);
                if (!any) continue;
                if (!seen_at.empty() && seen_at.back().to == j - 1)
                    seen_at.back().to = j;
                else
                    seen_at.push_back(RingRun{j, j});
            }
        }
        if (!seen) break;
        reach = i;
    }
    sight_index.settle(view, reach);
    mark_reach(*this, s.visible, x, y, reach);
}

Creature* Level::first_creature_along(int x, int y, int range, int dx, int dy) {
    int cx = x + dx;
    int cy = y + dy;
    while (in_bounds(cx, cy)) {
        Creature* found = creature_at(cx, cy);
        if (found) return found;
        if (!is_transparent(cx, cy)) return nullptr;
        cx += dx;
        cy += dy;
        --range;
        if (range < 1) return nullptr;
    }
    return nullptr;
}
