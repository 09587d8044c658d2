#pragma once
#include <cstddef>

// Asks for every cache line of a stretch of memory ahead of its use, so that
// its misses overlap instead of each waiting for the one before.
inline void prefetch_bytes(const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
}
