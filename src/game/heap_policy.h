#pragma once

// How the game asks the allocator to treat freed memory, set once at the start
// of the program, before anything large is allocated.
void keep_freed_memory();
