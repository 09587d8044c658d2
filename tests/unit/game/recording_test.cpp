/*
 * Plays whole games from scripted keys, records them to a file, and checks that replaying the file
 * ends the same way or says where it parted. The fixture sets a recording terminal on top of a
 * scripted keyboard, so the answers the program loop gets also reach the recorder. A test records
 * first, may then load, spoil or save the file again, and replays last. The second group drives a
 * recorder directly, with no game behind it, to check what it merges and how soon its data is on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/recording_backend.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "game/dir_lister.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/version.h"
#include "game_fixture.h"
#include "persist/recording_file.h"
#include "persist/save_game.h"
#include "world/level.h"

namespace {

constexpr int NO_KEY = -1;

// Plays scripted terminal answers (raw keys, NO_KEY for "nothing waiting")
// through the whole program loop while a recorder listens.
class RecordingTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        path_ = temp_path("game.rec");
        // A closed lane with the father at its west end: x 1 to 10 is free, so a walk east has
        // nine steps to run unless a key stops it.
        write_file(rooms_ + "/lane.map",
                   "+------------+\n|############|\n|#@         #|\n|#          #|\n|############|\n+------------+\n"
                   "#: wall\n : grass\n@: ( ), You\n");
    }
    void TearDown() override {
        std::remove(path_.c_str());
        GameFixture::TearDown();
    }

    // Returns the summary line of the game played, the same line that goes into the file as its
    // ending. The backend and the file watcher point at locals of this method while the game runs,
    // so both have to be put back before it returns.
    std::string record(const std::vector<int>& answers) {
        ScriptedBackend keyboard;
        keyboard.reset("", 80, 30);
        for (int raw : answers) keyboard.push_key(raw);
        Recorder recorder;
        std::string error;
        EXPECT_TRUE(recorder.begin(path_, 31337, game_version(), &error)) << error;
        RecordingBackend terminal(&keyboard, &recorder);
        TerminalBackend* before = scr_backend();
        scr_set_backend(&terminal);
        data_files_watch(&recorder);
        GameSummary summary;
        run_game(31337, &summary);
        data_files_watch(nullptr);
        scr_set_backend(before);
        recorder.finish(RECORDING_END_QUIT, game_summary_line(summary));
        // A key left over means the game ended before the script did, so the script no longer fits
        // the prompts it was written for.
        EXPECT_EQ(keyboard.keys_left(), 0);
        return game_summary_line(summary);
    }

    // The exit status of a checked replay and what it printed.
    int replay(std::string* printed) {
        testing::internal::CaptureStdout();
        int status = replay_recording(path_, true, 0);
        *printed = testing::internal::GetCapturedStdout();
        // Some tests replay several times, so a quit signal left by one game must not reach the
        // next.
        scr_clear_quit_signal();
        return status;
    }

    Recording load() {
        Recording recording;
        std::string error;
        EXPECT_TRUE(recording_load(path_.c_str(), &recording, &error)) << error;
        return recording;
    }

    // Needs a script that ended with a save. The position is read before the level is deleted, and
    // the global is cleared afterwards because the father went with his level. Without a father
    // the result is -1, which fails a check for any real column.
    int father_x_in_save() {
        bool damaged = false;
        Level* level = load_game(&damaged);
        int x = g_father ? g_father->x : -1;
        delete level;
        g_father = nullptr;
        return x;
    }

    // Shared by record(), load() and replay(); a second record() in the same test writes over the
    // first recording.
    std::string path_;
};

std::vector<int> keys(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Choose lane.map, walk to the far end with 'w', and let the walk run for a
// few steps before a key interrupts it; then save and quit.
std::vector<int> interrupted_walk(int free_steps) {
    // The room is picked by its number in the list, 0 here. A test that adds another room has to
    // look the number up instead.
    std::vector<int> walk = keys("y") + keys("0\r") + keys("wLL ");
    // Each NO_KEY answers one look for a waiting key and lets the walk go on; the 'z' that follows
    // is the key that stops it.
    for (int i = 0; i < free_steps; ++i) walk.push_back(NO_KEY);
    // 'Q' looks for one key typed ahead and throws it away before it waits for one.
    return walk + keys("zQ") + std::vector<int>{NO_KEY} + keys("x");
}

TEST_F(RecordingTest, AReplayEndsAsTheRecordedGameDid) {
    const std::string final_state = record(interrupted_walk(4));
    const int stopped_at = father_x_in_save();
    // The father starts at x 1 and the last free tile is x 10, so only a column strictly between
    // shows both that he moved and that he was stopped.
    EXPECT_GT(stopped_at, 1) << "the walk started";
    EXPECT_LT(stopped_at, 10) << "the key interrupted the walk";
    Recording recording = load();
    EXPECT_EQ(recording.seed, 31337u);
    EXPECT_EQ(recording.final_state, final_state);

    std::string printed;
    EXPECT_EQ(replay(&printed), 0);
    EXPECT_EQ(printed, final_state + "\n");
}

TEST_F(RecordingTest, TheWalkStopsAtTheRecordedStep) {
    // Two recordings that differ only in when the key came give two games;
    // each replay follows its own.
    std::string lines[2];
    for (int steps : {2, 5}) {
        const std::string final_state = record(interrupted_walk(steps));
        std::string printed;
        EXPECT_EQ(replay(&printed), 0) << steps;
        EXPECT_EQ(printed, final_state + "\n") << steps;
        // The comparison serves as the index: 2 steps fill slot 0, 5 steps fill slot 1.
        lines[steps == 5] = final_state;
    }
    // If both games ended alike, the replays above would pass even when the moment of the key was
    // lost.
    EXPECT_NE(lines[0], lines[1]);
}

TEST_F(RecordingTest, AReplayThatLeavesTheRecordingSaysSo) {
    record(interrupted_walk(4));
    Recording recording = load();
    struct Case {
        const char* what;
        void (*spoil)(Recording*);
        const char* problem;
    };
    // The first three cases change what the game is told while it runs. The last leaves the play
    // alone, so the game reaches its end and only the comparison of the endings fails.
    const Case cases[] = {
        {"the key that ends the game is gone", [](Recording* r) { r->answers.pop_back(); },
         "the game asked for a key after the last one recorded."},
        {"one free step less",
         [](Recording* r) {
             // A negative key with count 1 is a single free step. Turning the first one after turn
             // 1 into 'z' stops the walk earlier than recorded, so the answers that follow no
             // longer fit.
             for (RecordedAnswer& a : r->answers)
                 if (a.key < 0 && a.count == 1 && a.turn > 1) {
                     a.key = 'z';
                     break;
                 }
         },
         "The replay left the recording at turn"},
        {"the rooms were never listed", [](Recording* r) { r->listings.clear(); },
         "The replay left the recording at turn"},
        {"another ending", [](Recording* r) { r->final_state = "turn 1, dammed, score 0, family alive 1 of 1"; },
         "where the recorded game ended with"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so the damage does not add up.
        Recording spoilt = recording;
        c.spoil(&spoilt);
        ASSERT_TRUE(recording_save(path_.c_str(), spoilt));
        testing::internal::CaptureStderr();
        std::string printed;
        EXPECT_EQ(replay(&printed), 1) << c.what;
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(c.problem), std::string::npos) << c.what << ": " << told;
    }
}

TEST_F(RecordingTest, AReplayIsAskedWhatTheRecordedGameWasAsked) {
    // The map written over is one the recorded game never read, so the
    // replay's home has no copy of it: only the recorded answer to "does it
    // exist?" brings the same question.
    copy_room("alpha.map");
    DirLister rooms;
    ASSERT_TRUE(rooms.open(rooms_.c_str()));
    int lane = 0;
    // Counts the names listed before lane.map, as the listing order decides whether alpha.map
    // comes first: the number is 1 if it does, else 0.
    while (const char* name = rooms.next()) {
        if (std::string(name) == "lane.map") break;
        ++lane;
    }
    const std::string final_state = record(keys("y") + keys(std::to_string(lane) + "\r") + keys("o1\ralpha\rn") +
                                           keys("Q") + std::vector<int>{NO_KEY} + keys("x"));
    // 'n' keeps alpha.map; taken as a command instead, it would step south-east and use a turn.
    EXPECT_EQ(read_file(rooms_ + "/alpha.map"), read_file(fixture_path("game/rooms/alpha.map")));
    // The single check is the question whether alpha.map exists. Its recorded answer makes the
    // replay ask about writing over the file, so the 'n' is used up there again.
    ASSERT_EQ(load().checks.size(), 1u);
    EXPECT_TRUE(load().checks[0].exists);
    std::string printed;
    EXPECT_EQ(replay(&printed), 0);
    EXPECT_EQ(printed, final_state + "\n");
}

TEST_F(RecordingTest, ARecordingOfAnotherVersionIsRefused) {
    record(interrupted_walk(1));
    Recording recording = load();
    recording.version = "0.0.1";
    ASSERT_TRUE(recording_save(path_.c_str(), recording));
    testing::internal::CaptureStderr();
    std::string printed;
    EXPECT_EQ(replay(&printed), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("brookvigil: The recording was made by Brookvigil 0.0.1; this is Brookvigil ") +
                  game_version() + ", which cannot replay it.\n");
    EXPECT_EQ(printed, "");
}

TEST_F(RecordingTest, TheReplayKeepsToItsOwnHome) {
    record(interrupted_walk(1));
    // The player's files change after the recording; the replay does not see them.
    write_file(rooms_ + "/lane.map", "no map here\n");
    // This replaces the save the recorded game left. The replayed keys save too, so finding these
    // bytes unchanged shows that the replay's save went elsewhere.
    write_file(saves_ + "/" + SAVE_FILE_NAME, "not a save");
    std::string printed;
    EXPECT_EQ(replay(&printed), 0);
    EXPECT_EQ(read_file(saves_ + "/" + SAVE_FILE_NAME), "not a save");
    EXPECT_EQ(read_file(rooms_ + "/lane.map"), "no map here\n");
    EXPECT_FALSE(std::filesystem::exists(rooms_ + "/highscore.txt"));
}

}  // namespace

namespace {

TEST(RecorderTest, TheFileOnDiskIsNeverMoreThanAHundredTurnsBehind) {
    const std::string path = temp_path("flushed.rec");
    Recorder recorder;
    std::string error;
    turn_reset();
    ASSERT_TRUE(recorder.begin(path, 5, "test", &error)) << error;
    Recording on_disk;
    for (int turn = 1; turn <= 350; ++turn) {
        recorder.key_read(-1);
        recorder.key_read(-1);
        ASSERT_TRUE(recording_load(path.c_str(), &on_disk, &error)) << error;
        // Before the first flush the file loads with no answers, which counts as standing at turn
        // 1.
        int kept = on_disk.answers.empty() ? 1 : on_disk.answers.back().turn;
        ASSERT_LE(turn - kept, Recorder::FLUSH_TURNS) << turn;
        turn_advance();
    }
    // This is the last load made before finish(), so a recording that is never finished reads as
    // cut off.
    EXPECT_EQ(on_disk.end, RECORDING_END_CUT_OFF);
    recorder.finish(RECORDING_END_QUIT, "done");
    ASSERT_TRUE(recording_load(path.c_str(), &on_disk, &error)) << error;
    // 700 answers came in, two in each of 350 turns. The pair of one turn is merged with count 2,
    // but runs of different turns stay apart.
    ASSERT_EQ(on_disk.answers.size(), 350u) << "the no-key answers of a turn make one run";
    EXPECT_EQ(on_disk.answers.back().count, 2);
    EXPECT_EQ(on_disk.end, RECORDING_END_QUIT);
    std::remove(path.c_str());
}

TEST(RecorderTest, AFileIsKeptOnceForEachContentsItHad) {
    const std::string path = temp_path("files.rec");
    Recorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.begin(path, 5, "test", &error)) << error;
    for (const char* contents : {"one", "one", "two", "two", "one"})
        recorder.file_read("../rooms/a.map", true, contents);
    recorder.file_read("../text.txt", false, "");
    recorder.file_read("../text.txt", false, "");
    const std::vector<RecordedFile>& files = recorder.recording().files;
    // The readings "one", "one", "two", "two", "one" keep three entries: a reading is dropped when
    // it repeats the one before, while "one" coming back after "two" is kept again. The two misses
    // of text.txt make the fourth.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].bytes, "one");
    EXPECT_EQ(files[1].bytes, "two");
    EXPECT_EQ(files[2].bytes, "one");
    EXPECT_FALSE(files[3].found);
    std::remove(path.c_str());
}

}  // namespace
