#pragma once
#include <cstdint>

#include "base/byte_lanes.h"
#include "world/terrain.h"

// What the searches ask of a terrain, one byte per terrain row: whether it may
// be walked, whether it is danger, whether it is open to water and fire (water,
// or land that floods).
constexpr uint8_t TB_WALKABLE = 1;
constexpr uint8_t TB_DANGER = 2;
constexpr uint8_t TB_OPEN = 4;

struct TerrainBits {
    uint8_t bits[TERRAIN_COUNT];
    TerrainBits() {
        for (int t = 0; t < TERRAIN_COUNT; ++t) {
            const TerrainDef& def = TERRAIN_TABLE[t];
            bits[t] = static_cast<uint8_t>(((def.flags & TF_WALKABLE) ? TB_WALKABLE : 0) |
                                           ((def.flags & TF_DANGER) ? TB_DANGER : 0) |
                                           (terrain_can_be_open(t) ? TB_OPEN : 0));
        }
    }
};
inline const TerrainBits TERRAIN_BITS;

inline uint8_t terrain_bits(int32_t type) {
    return type >= 0 && type < TERRAIN_COUNT ? TERRAIN_BITS.bits[type] : 0;
}

static_assert(TERRAIN_COUNT <= 32, "terrain rows are looked up in 32-entry byte tables");

inline ByteTable32 terrain_bits_table() {
    ByteTable32 table{};
    for (int t = 0; t < TERRAIN_COUNT; ++t) table.set(t, TERRAIN_BITS.bits[t]);
    return table;
}

// The terrain bits of sixteen tiles at once; a number outside the table reads as the edge.
inline Bytes16 terrain_bits16(const int32_t* types) {
    static const ByteTable32 table = terrain_bits_table();
    typedef uint32_t Unsigned4 __attribute__((vector_size(16)));
    Ints4 q[4];
    for (int k = 0; k < 4; ++k) {
        Ints4 t = load_ints4(types + 4 * k);
        q[k] = t & reinterpret_cast<Ints4>(reinterpret_cast<Unsigned4>(t) < static_cast<uint32_t>(TERRAIN_COUNT));
    }
    return lookup(table, narrow(q[0], q[1], q[2], q[3]));
}
