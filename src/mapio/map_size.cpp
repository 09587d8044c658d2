/*
 * Preset map dimensions, picked by index, and the source limit they imply.
 */
#include "mapio/map_size.h"

const MapSize MAP_SIZE_TABLE[MAP_SIZE_COUNT] = {
    {"Small", 25, 25}, {"Medium", 40, 35}, {"Large", 70, 50}, {"Huge", 125, 125}, {"Gargantuan", 300, 300},
};

int map_size_max_sources(const MapSize& size) {
    // Each dimension loses both border tiles: 25 by 25 gives 23 * 23 = 529.
    return (size.width - 2) * (size.height - 2);
}
