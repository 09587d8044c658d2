#include "game/heap_policy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A large map's grids (up to a few megabytes each, a third of one on the
// largest random maps) are built and dropped every turn. The allocator keeps
// what they free for the next ones instead of giving the memory back to the
// system and taking page faults to get it again.
constexpr int GRIDS_FROM_THE_HEAP_BELOW = 32 << 20;
constexpr int FREE_MEMORY_KEPT_UP_TO = 512 << 20;

// The first random map writes a few megabytes the process has never
// touched, and each small page of them costs a fault; in pages of 2 MiB the
// system clears the same memory in a fraction of the time. The heap grows by
// this much at once, and the whole huge pages of that stretch are asked for.
constexpr size_t HEAP_GROWS_BY = 32u << 20;
constexpr uintptr_t HUGE_PAGE = 2u << 20;

// Holds the heap below the first huge page, so that what comes next comes
// from the huge pages; never used (volatile, or the allocation is dropped).
void* volatile g_below_huge_pages = nullptr;

void heap_in_huge_pages() {
    mallopt(M_TOP_PAD, static_cast<int>(HEAP_GROWS_BY));
    // Larger than the free top of a heap that has just started, so that the
    // heap grows by the pad now.
    void* block = std::malloc(HUGE_PAGE);
    if (!block) return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(block);
    // The allocator has written just past the block, into the huge page where
    // it ends, which therefore stays in small pages.
    const uintptr_t start = ((first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)) + HUGE_PAGE;
    char* const top = static_cast<char*>(sbrk(0));
    const uintptr_t end = reinterpret_cast<uintptr_t>(top) & ~(HUGE_PAGE - 1);
    std::free(block);
    if (end <= start) return;
    // Before anything is written there: a huge page once written in small
    // pages stays small. Where the system gives none, nothing changes.
    madvise(top - (reinterpret_cast<uintptr_t>(top) - start), end - start, MADV_HUGEPAGE);
    g_below_huge_pages = std::malloc(start - first - 64);
}

}  // namespace

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, GRIDS_FROM_THE_HEAP_BELOW);
    mallopt(M_TRIM_THRESHOLD, FREE_MEMORY_KEPT_UP_TO);
    heap_in_huge_pages();
}
