#pragma once
#include <cstdint>

// The root of node i in a disjoint-set forest over array indices, halving the
// path on the way.
inline int32_t uf_root(int32_t* parent, int32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}
