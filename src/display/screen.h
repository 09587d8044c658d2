#pragma once
#include <cstdint>

#include "display/colour.h"

constexpr int SCREEN_WIDTH = 80;
constexpr int SCREEN_HEIGHT = 30;

constexpr int KEYCODE_BACKSPACE = 8;
constexpr int KEYCODE_UP = 257;
constexpr int KEYCODE_LEFT = 258;
constexpr int KEYCODE_RIGHT = 259;
constexpr int KEYCODE_DOWN = 260;
// Returned by a waiting key read once a quit signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) has arrived; a line being edited is then cancelled.
constexpr int KEYCODE_QUIT_SIGNAL = 0x10000;

class TerminalBackend;

// The backend that scr_init starts; the terminal one unless a test installs another.
void scr_set_backend(TerminalBackend* backend);
TerminalBackend* scr_backend();

void scr_init();
// The refusal message for a terminal of this size, or null when it is usable.
const char* scr_size_problem(int columns, int lines);
void scr_shutdown();
void scr_set_cell(int x, int y, char ch, int colour);
void scr_get_cell(int x, int y, char* ch, int* colour);
void scr_write(int x, int y, const char* text, int colour);
void scr_fill(int x, int y, int w, int h, char ch, int colour);
void scr_refresh();
void scr_redraw();
void scr_delay(int frames);
int scr_read_line(int x, int y, int colour, char* buf, int len);
bool scr_cells_dirty();

bool key_pending();
int key_get(bool wait);
void key_flush();

// Signals only raise a flag; the key wait reports it as KEYCODE_QUIT_SIGNAL.
void scr_install_signal_handlers();
bool scr_quit_signal_received();
// Raises the same flag as the signals; a scripted terminal that runs out of keys uses it.
void scr_request_quit();
void scr_clear_quit_signal();
// Defers the quit signals while a file the player would miss is written.
void scr_hold_signals(bool hold);
