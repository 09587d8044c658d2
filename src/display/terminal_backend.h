#pragma once
#include <cstdint>

// The special keys whose raw codes differ between terminals; the screen layer
// asks the backend for them and translates them into the game's key codes.
enum TermKey {
    TERM_KEY_BACKSPACE,
    TERM_KEY_DELETE_LINE,
    TERM_KEY_UP,
    TERM_KEY_LEFT,
    TERM_KEY_RIGHT,
    TERM_KEY_DOWN,
    TERM_KEY_COUNT
};

// Everything the screen layer needs from a terminal. The cell buffer, the key
// queue and the key translation live above it, so a scripted backend can stand
// in for the real terminal in tests.
class TerminalBackend {
public:
    virtual ~TerminalBackend() = default;

    virtual void start() = 0;
    // Leaves terminal mode; safe to call when not started. Also used from crash handlers.
    virtual void stop() = 0;
    virtual int columns() const = 0;
    virtual int lines() const = 0;
    // Colours are TermColour numbers (black, red, green, yellow, blue, magenta, cyan, white).
    virtual void define_colour(int index, int foreground, int background) = 0;
    // Shows the 80x30 cells (row-major, Colour indices) from the top-left corner.
    virtual void present(const char* chars, const int32_t* colours) = 0;
    // One raw key if one can be read at once, else -1.
    virtual int read_key() = 0;
    virtual int raw_key_code(TermKey key) const = 0;
    // Blocks until input may be available, `wake_fd` (when not -1) becomes
    // readable, a signal arrives or `ms` milliseconds pass (-1: no limit).
    // False once the input has ended for good: end of file, a read error, a
    // hung-up terminal.
    virtual bool wait_for_input(int ms, int wake_fd) = 0;
    // 0 yields the processor.
    virtual void sleep_ms(int ms) = 0;
    // A line of plain output after terminal mode has been left.
    virtual void print_line(const char* text) = 0;
};

// The real terminal; the default backend.
TerminalBackend* curses_backend();
