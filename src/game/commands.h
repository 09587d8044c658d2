/*
 * Declares how keys become directions or commands that act on LoopState.
 */
#pragma once

struct LoopState;

bool key_to_direction(int key, int* dx, int* dy, bool allow_run);
void dispatch_command(int key, LoopState& state);
bool ui_choose_location(int* x, int* y);
