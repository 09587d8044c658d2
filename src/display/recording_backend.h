#pragma once
#include "display/terminal_backend.h"

// What a terminal told the game when it started: its size and the raw codes
// of the special keys, which differ between terminals.
struct RecordedTerminal {
    int columns = 0;
    int lines = 0;
    int raw_codes[TERM_KEY_COUNT] = {};
};

// One run of equal answers to "is there a key?": `key` is the raw key read, or
// -1 when none was waiting; `count` reads in a row gave it during turn `turn`.
struct RecordedAnswer {
    int key;
    int turn;
    int count;
};

// Told about every answer a terminal gives the game, in order.
class TerminalListener {
public:
    virtual ~TerminalListener() = default;
    virtual void terminal_started(const RecordedTerminal& terminal) = 0;
    virtual void key_read(int raw) = 0;
};

// A terminal that passes everything to another one and tells a listener what
// that terminal answered.
class RecordingBackend : public TerminalBackend {
public:
    RecordingBackend(TerminalBackend* terminal, TerminalListener* listener)
        : terminal_(terminal), listener_(listener) {}

    void start() override;
    void stop() override { terminal_->stop(); }
    int columns() const override { return terminal_->columns(); }
    int lines() const override { return terminal_->lines(); }
    void define_colour(int index, int foreground, int background) override {
        terminal_->define_colour(index, foreground, background);
    }
    void present(const char* chars, const int32_t* colours) override { terminal_->present(chars, colours); }
    int read_key() override;
    int raw_key_code(TermKey key) const override { return terminal_->raw_key_code(key); }
    bool wait_for_input(int ms, int wake_fd) override { return terminal_->wait_for_input(ms, wake_fd); }
    void sleep_ms(int ms) override { terminal_->sleep_ms(ms); }
    void print_line(const char* text) override { terminal_->print_line(text); }

private:
    TerminalBackend* terminal_;
    TerminalListener* listener_;
};
