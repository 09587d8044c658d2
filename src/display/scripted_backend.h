#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "display/screen.h"
#include "display/terminal_backend.h"

// A terminal for tests: it answers reads from a queue of raw keys, reports a
// chosen size, never really sleeps and keeps a copy of the last presented frame.
// A waiting read that finds the script empty for long raises the quit flag, so
// a test that runs out of keys ends instead of hanging; a closed input ends at once.
class ScriptedBackend : public TerminalBackend {
public:
    // Raw codes of the special keys; far from every game key code, so game
    // codes pushed as raw keys pass through the translation unchanged.
    static constexpr int RAW_BACKSPACE = 0x1000;
    static constexpr int RAW_DELETE_LINE = 0x1001;
    static constexpr int RAW_UP = 0x1002;
    static constexpr int RAW_LEFT = 0x1003;
    static constexpr int RAW_RIGHT = 0x1004;
    static constexpr int RAW_DOWN = 0x1005;
    // Empty waits in a row after which the script counts as finished.
    static constexpr int STARVED_WAIT_LIMIT = 50;

    void reset(const std::string& keys, int columns, int lines);
    void push_keys(const std::string& keys);
    void push_key(int raw);
    int keys_left() const { return static_cast<int>(keys_.size()); }
    // Once the keys left are read the input ends, as a closed terminal's does.
    void close_input() { input_closed_ = true; }

    bool active() const { return active_; }
    int starts() const { return starts_; }
    int presents() const { return presents_; }
    int64_t slept_ms() const { return slept_ms_; }
    int yields() const { return yields_; }
    int waits() const { return waits_; }
    const std::vector<std::string>& printed_lines() const { return printed_; }
    int defined_foreground(int index) const { return pairs_[index][0]; }
    int defined_background(int index) const { return pairs_[index][1]; }
    // The terminal as last presented: what the player would see.
    char shown_char(int x, int y) const { return shown_chars_[y * SCREEN_WIDTH + x]; }
    int shown_colour(int x, int y) const { return shown_colours_[y * SCREEN_WIDTH + x]; }
    std::string shown_row(int y) const;

    void start() override;
    void stop() override { active_ = false; }
    int columns() const override { return columns_; }
    int lines() const override { return lines_; }
    void define_colour(int index, int foreground, int background) override;
    void present(const char* chars, const int32_t* colours) override;
    int read_key() override;
    int raw_key_code(TermKey key) const override;
    bool wait_for_input(int ms, int wake_fd) override;
    void sleep_ms(int ms) override;
    void print_line(const char* text) override;

private:
    std::deque<int> keys_;
    int columns_ = SCREEN_WIDTH;
    int lines_ = SCREEN_HEIGHT;
    bool active_ = false;
    int starts_ = 0;
    int presents_ = 0;
    int64_t slept_ms_ = 0;
    int yields_ = 0;
    int waits_ = 0;
    int starved_waits_ = 0;
    bool input_closed_ = false;
    std::vector<std::string> printed_;
    int pairs_[COLOUR_COUNT][2] = {};
    char shown_chars_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    int32_t shown_colours_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
};
