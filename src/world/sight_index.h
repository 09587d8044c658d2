#pragma once
#include <cstdint>
#include <vector>

#include "base/int_grid.h"

class Level;

// The opaque tiles of one level with their prefix sums, brought up to date by
// the field of view whenever the terrain has changed. Its line_of_sight gives exactly the
// level's answer, clearing a line whose box holds nothing opaque at once.
class SightIndex {
public:
    // A field of view worked out before: the tiles it showed, and the square
    // around its viewer that holds every tile its lines looked at.
    struct RememberedView {
        bool kept = false;  // false for a free slot
        int32_t x = 0;
        int32_t y = 0;
        int32_t clear = 0;  // every tile within this distance of the viewer is in view
        int32_t reach = 0;  // the last ring that showed a tile
        int32_t left = 0, right = -1, top = 0, bottom = -1;
        uint32_t used = 0;           // when it was last asked for
        std::vector<int32_t> tiles;  // the other tiles in view, by index
    };

    void build(const Level& level);
    // Lets go of the level's terrain grid, for one about to write it in place:
    // sharing it would have the write copy it. The next build compares the
    // terrain with what it kept.
    void let_go();
    bool line_of_sight(int x1, int y1, int x2, int y2) const;
    bool can_see(int vx, int vy, int tx, int ty) const;
    // Opaque tiles in the box x1..x2, y1..y2 (inclusive, on the map, x1 <= x2, y1 <= y2).
    int opaque_in(int x1, int y1, int x2, int y2) const;

    // The view from (x, y) on the terrain indexed now, when one was worked out
    // and nothing that blocks sight has changed within its square since.
    const RememberedView* recall(int x, int y);
    // A slot for the view from (x, y) about to be worked out, its tiles emptied:
    // the caller fills them in and then calls settle.
    RememberedView& remember(int x, int y);
    void settle(RememberedView& view, int reach) const;

private:
    void follow(const Level& level);
    // line_of_sight between two tiles on the map.
    bool clear_between(int x1, int y1, int x2, int y2) const;
    bool can_see_from_beside(int vx, int vy, int tx, int ty) const;
    void forget_views_around(int32_t tile);

    // Sight changes mostly far from the viewers, and each creature and the
    // father look again from where they stood; a few views are kept.
    static constexpr int REMEMBERED_VIEWS = 8;
    RememberedView views_[REMEMBERED_VIEWS];
    uint32_t clock_ = 0;

    std::vector<int32_t> changed_;  // follow's: the tiles whose opacity changed
    std::vector<int32_t> counted_;  // and what they add to each column of the sums
    std::vector<int32_t> sums_;     // (width + 1) x (height + 1): opaque tiles left of x and above y
    std::vector<uint8_t> opaque_;   // 1 per opaque tile, row-major
    std::vector<int32_t> seen_;     // the terrain it was built from
    IntGrid terrain_;               // and the level's grid that held it, shared until let go
    int width_ = 0;
    int height_ = 0;
};
