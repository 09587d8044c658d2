/*
 * Plays the terminal from memory for tests. Keys go in at the back of one queue and read_key takes
 * them from the front, while frames, printed lines, sleeps and waits are copied or counted for the
 * getters to report. The starved-wait count ties the two sides together: a key pushed or read sets
 * it to zero, and a long enough run of empty waits asks the screen layer to quit.
 */
#include "display/scripted_backend.h"

#include <cstdio>
#include <cstring>

void ScriptedBackend::reset(const std::string& keys, int columns, int lines) {
    keys_.clear();
    push_keys(keys);
    columns_ = columns;
    lines_ = lines;
    active_ = false;
    starts_ = 0;
    presents_ = 0;
    slept_ms_ = 0;
    yields_ = 0;
    waits_ = 0;
    starved_waits_ = 0;
    input_closed_ = false;
    printed_.clear();
    memset(pairs_, 0, sizeof(pairs_));
    memset(shown_chars_, 0, sizeof(shown_chars_));
    memset(shown_colours_, 0, sizeof(shown_colours_));
}

void ScriptedBackend::push_keys(const std::string& keys) {
    // The cast keeps bytes above 127 positive: where char is signed, 0xFF would be queued as -1,
    // which read_key uses for no key.
    for (char c : keys) push_key(static_cast<unsigned char>(c));
}

void ScriptedBackend::push_key(int raw) {
    keys_.push_back(raw);
    starved_waits_ = 0;
}

std::string ScriptedBackend::shown_row(int y) const {
    return std::string(shown_chars_ + y * SCREEN_WIDTH, SCREEN_WIDTH);
}

void ScriptedBackend::start() {
    active_ = true;
    ++starts_;
}

void ScriptedBackend::define_colour(int index, int foreground, int background) {
    if (index < 0 || index >= COLOUR_COUNT) return;
    pairs_[index][0] = foreground;
    pairs_[index][1] = background;
}

void ScriptedBackend::present(const char* chars, const int32_t* colours) {
    // Both sizes are those of the member arrays, so the caller must pass full buffers of 80 * 30 =
    // 2400 cells.
    memcpy(shown_chars_, chars, sizeof(shown_chars_));
    memcpy(shown_colours_, colours, sizeof(shown_colours_));
    ++presents_;
}

int ScriptedBackend::read_key() {
    if (keys_.empty()) return -1;
    int key = keys_.front();
    keys_.pop_front();
    starved_waits_ = 0;
    return key;
}

int ScriptedBackend::raw_key_code(TermKey key) const {
    switch (key) {
        case TERM_KEY_BACKSPACE:
            return RAW_BACKSPACE;
        case TERM_KEY_DELETE_LINE:
            return RAW_DELETE_LINE;
        case TERM_KEY_UP:
            return RAW_UP;
        case TERM_KEY_LEFT:
            return RAW_LEFT;
        case TERM_KEY_RIGHT:
            return RAW_RIGHT;
        case TERM_KEY_DOWN:
            return RAW_DOWN;
        default:
            return -1;
    }
}

bool ScriptedBackend::wait_for_input(int, int) {
    ++waits_;
    if (!keys_.empty()) return true;
    if (input_closed_) return false;
    // The first 49 empty waits return true and change nothing else; the 50th in a row also raises
    // the quit flag.
    if (++starved_waits_ >= STARVED_WAIT_LIMIT) scr_request_quit();
    return true;
}

void ScriptedBackend::sleep_ms(int ms) {
    if (ms <= 0)
        ++yields_;
    else
        slept_ms_ += ms;
}

void ScriptedBackend::print_line(const char* text) {
    printed_.push_back(text);
    // Also to stderr, where a death test can see it after the process has gone.
    std::fprintf(stderr, "%s\n", text);
}
