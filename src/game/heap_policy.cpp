#include "game/heap_policy.h"

#include <malloc.h>

namespace {

// A large map's grids (up to a few megabytes each, a third of one on the
// largest random maps) are built and dropped every turn. The allocator keeps
// what they free for the next ones instead of giving the memory back to the
// system and taking page faults to get it again.
constexpr int GRIDS_FROM_THE_HEAP_BELOW = 32 << 20;
constexpr int FREE_MEMORY_KEPT_UP_TO = 512 << 20;

}  // namespace

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, GRIDS_FROM_THE_HEAP_BELOW);
    mallopt(M_TRIM_THRESHOLD, FREE_MEMORY_KEPT_UP_TO);
}
