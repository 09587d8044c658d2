#pragma once
#include <cstdint>

// The one game-wide MT19937 generator; the exact arithmetic of the helpers
// decides which outcome a given draw yields, so seeded games replay exactly.
void rand_seed(uint32_t seed);
uint32_t rand_next();
int rand_int(int n);
bool rand_percent(int p);
const char* rand_pick(const char* const* list);
double rand_unit();
