#pragma once
#include <string>
#include <vector>

#include "display/recording_backend.h"

// How a recorded game ended, which tells a replay what to do when the
// recorded answers run out.
enum RecordingEnd {
    // The recording was cut off (the program crashed or was killed): the replay ends there.
    RECORDING_END_CUT_OFF,
    // The game ended by itself: it must not ask for more.
    RECORDING_END_QUIT,
    // A quit signal ended it: the replay raises the same flag.
    RECORDING_END_QUIT_SIGNAL,
};

// REPLAY_REFUSED: the viewer's terminal cannot show the game.
enum ReplayStatus { REPLAY_RUNNING, REPLAY_CUT_OFF, REPLAY_DIVERGED, REPLAY_STOPPED, REPLAY_REFUSED };

// A terminal that answers the game from a recording instead of the keyboard,
// and shows what the game draws on another terminal. When paced it waits a
// while each turn and listens to the viewer: Space pauses and resumes, q stops.
// Once the replay cannot go on, it raises the quit flag and answers "no key".
class ReplayBackend : public TerminalBackend {
public:
    static constexpr int VIEWER_PAUSE_KEY = ' ';
    static constexpr int VIEWER_STOP_KEY = 'q';

    ReplayBackend(TerminalBackend* screen, const RecordedTerminal& terminal, const std::vector<RecordedAnswer>& answers,
                  RecordingEnd end)
        : screen_(screen), terminal_(terminal), answers_(answers), end_(end) {}

    // Viewer mode: `delay_ms` per turn and per recorded key; animations play.
    void set_pace(int delay_ms) { pace_ms_ = delay_ms; }

    ReplayStatus status() const { return status_; }
    // The sentence that tells why a diverged or refused replay stopped.
    const std::string& problem() const { return problem_; }
    bool all_answered() const { return next_ >= answers_.size(); }

    void start() override;
    void stop() override { screen_->stop(); }
    int columns() const override { return terminal_.columns; }
    int lines() const override { return terminal_.lines; }
    void define_colour(int index, int foreground, int background) override {
        screen_->define_colour(index, foreground, background);
    }
    void present(const char* chars, const int32_t* colours) override { screen_->present(chars, colours); }
    int read_key() override;
    int raw_key_code(TermKey key) const override { return terminal_.raw_codes[key]; }
    // The recording always has the answer at hand.
    bool wait_for_input(int, int) override { return true; }
    void sleep_ms(int ms) override {
        if (paced()) screen_->sleep_ms(ms);
    }
    void print_line(const char* text) override { screen_->print_line(text); }

private:
    bool paced() const { return pace_ms_ >= 0; }
    void end_replay(ReplayStatus status, const std::string& problem);
    int answer_after_the_end();
    // Waits one pace, or longer while the viewer has paused; false when the viewer stopped.
    bool wait_for_the_viewer();

    TerminalBackend* screen_;
    RecordedTerminal terminal_;
    std::vector<RecordedAnswer> answers_;
    RecordingEnd end_;
    size_t next_ = 0;
    int used_of_next_ = 0;
    int pace_ms_ = -1;
    int paced_turn_ = -1;
    bool viewer_paused_ = false;
    ReplayStatus status_ = REPLAY_RUNNING;
    std::string problem_;
};
