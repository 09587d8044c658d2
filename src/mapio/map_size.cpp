#include "mapio/map_size.h"

const MapSize MAP_SIZE_TABLE[MAP_SIZE_COUNT] = {
    {"Small", 25, 25}, {"Medium", 40, 35}, {"Large", 70, 50}, {"Huge", 125, 125}, {"Gargantuan", 300, 300},
};
