/*
 * Feeds recorded answers to the game one read at a time, checking that each is asked for in the
 * turn it was recorded in. A paced replay first waits for the viewer, whose keys never reach the
 * game. A mismatch, a stop or the end of the answers raises the quit flag.
 */
#include "display/replay_backend.h"

#include <chrono>
#include <cstdio>

#include "base/turn_clock.h"
#include "display/screen.h"

namespace {

// How often a paused replay looks at the viewer's keys.
constexpr int VIEWER_POLL_MS = 100;

std::string left_at(int turn, const char* why) {
    char text[200];
    std::snprintf(text, sizeof text, "The replay left the recording at turn %d: %s", turn, why);
    return text;
}

}  // namespace

void ReplayBackend::start() {
    screen_->start();
    // The game is told the recorded size; the viewer's own terminal must fit it.
    if (!paced()) return;
    // scr_init clears the quit flag before it starts the backend, so the flag raised here
    // survives.
    if (const char* problem = scr_size_problem(screen_->columns(), screen_->lines()))
        end_replay(REPLAY_REFUSED, std::string("The replay cannot be shown here: ") + problem);
}

int ReplayBackend::read_key() {
    if (status_ != REPLAY_RUNNING) return -1;
    if (next_ >= answers_.size()) return answer_after_the_end();
    const RecordedAnswer& answer = answers_[next_];
    if (answer.turn != turn_number()) {
        char why[120];
        std::snprintf(why, sizeof why, "the recorded game read its next key at turn %d.", answer.turn);
        end_replay(REPLAY_DIVERGED, left_at(turn_number(), why));
        return -1;
    }
    // Each recorded key waits one pace, but "no key" answers wait only if their turn has not been
    // paced yet.
    if (paced() && (answer.key > 0 || paced_turn_ != answer.turn)) {
        paced_turn_ = answer.turn;
        if (!wait_for_the_viewer()) return -1;
    }
    // An answer of count 3 serves three reads: used_of_next_ reaches 3 on the third, and the next
    // read takes the following answer.
    if (++used_of_next_ >= answer.count) {
        ++next_;
        used_of_next_ = 0;
    }
    return answer.key;
}

int ReplayBackend::answer_after_the_end() {
    switch (end_) {
        case RECORDING_END_QUIT:
            end_replay(REPLAY_DIVERGED,
                       left_at(turn_number(), "the game asked for a key after the last one recorded."));
            break;
        case RECORDING_END_QUIT_SIGNAL:
            // The recorded game was stopped by a signal here; stop this one alike.
            scr_request_quit();
            break;
        case RECORDING_END_CUT_OFF:
            end_replay(REPLAY_CUT_OFF, "");
            break;
    }
    return -1;
}

void ReplayBackend::end_replay(ReplayStatus status, const std::string& problem) {
    status_ = status;
    problem_ = problem;
    // wait_for_key loops until it gets a key or sees this flag, and wait_for_input here returns
    // true at once, so without the flag a blocking read would spin forever.
    scr_request_quit();
}

bool ReplayBackend::wait_for_the_viewer() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(pace_ms_);
    for (;;) {
        for (int key; (key = screen_->read_key()) >= 0;) {
            if (key == VIEWER_STOP_KEY) {
                end_replay(REPLAY_STOPPED, "");
                return false;
            }
            if (key == VIEWER_PAUSE_KEY) viewer_paused_ = !viewer_paused_;
        }
        // The deadline does not move during a pause, so resuming after it has passed returns at
        // once. A pace of 250 ms is waited in slices of about 100, 100 and 50.
        int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (!viewer_paused_ && left <= 0) return true;
        // A viewer whose terminal has gone can neither resume nor watch.
        if (!screen_->wait_for_input(viewer_paused_ || left > VIEWER_POLL_MS ? VIEWER_POLL_MS : left, -1)) {
            end_replay(REPLAY_STOPPED, "");
            return false;
        }
    }
}
