/*
 * Passes start and key reads to the wrapped terminal and reports its answers to the listener.
 */
#include "display/recording_backend.h"

void RecordingBackend::start() {
    terminal_->start();
    RecordedTerminal facts;
    facts.columns = terminal_->columns();
    facts.lines = terminal_->lines();
    for (int key = 0; key < TERM_KEY_COUNT; ++key)
        facts.raw_codes[key] = terminal_->raw_key_code(static_cast<TermKey>(key));
    listener_->terminal_started(facts);
}

int RecordingBackend::read_key() {
    int raw = terminal_->read_key();
    // Reads that found no key are reported too; a replay counts them.
    listener_->key_read(raw);
    return raw;
}
