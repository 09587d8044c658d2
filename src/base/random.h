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
// The candidate that reservoir sampling over n candidates keeps, 0 to n - 1
// (-1 when n < 1): the k-th replaces the choice when rand_int (k) is 0, for k
// from 1 to n in turn, with exactly those draws.
int rand_reservoir(int n);
// rand_int (n) == 0, with the same draw, without a division for small n.
bool rand_one_in(int n);
