/*
 * Checks that a recording survives being turned into text and parsed back, that the text has one
 * exact form, and that damaged text is refused with a fitting message. A sample recording full of
 * awkward values feeds the round trips, the damage cases and the save test, and a field-by-field
 * comparison judges what comes back. The damage cases depend on the sample's values, since they
 * search its text for them.
 */
#include "persist/recording_file.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

Recording sample() {
    Recording r;
    r.version = "1.2.3";
    // The largest unsigned 32-bit value; the damage test adds one to it to get a seed that no
    // longer fits.
    r.seed = 4294967295u;
    r.terminal.columns = 80;
    r.terminal.lines = 31;
    // Each key gets a different code, so two codes read back in the wrong order would show.
    for (int k = 0; k < TERM_KEY_COUNT; ++k) r.terminal.raw_codes[k] = 258 + k;
    r.files.push_back({"../text.txt", true, "a\nb\n"});
    r.files.push_back({"brookvigil.sav", false, ""});
    // Bytes of every value, no final line feed, and a name that needs escaping.
    std::string binary;
    for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
    r.files.push_back({"../rooms/odd\\name\nhere.map", true, binary});
    // The same path as the first file, now empty: repeated paths stay separate entries in order,
    // and an empty file that was found differs from one that was not.
    r.files.push_back({"../text.txt", true, ""});
    r.files.push_back({"../rooms/" + std::string(250, 'n') + ".map", true, "long name"});
    r.listings.push_back({"../rooms", {"b.map", "a.map", "line\nfeed.map"}});
    r.listings.push_back({"../rooms", {}});
    r.checks = {{"../rooms/b.map", true}, {"../rooms/new\nline.map", false}};
    // Key -1 means no key: it is written as "none" with both numbers after it, while a key such as
    // 121 is written "key 121 1".
    r.answers = {{-1, 1, 50}, {121, 1, 1}, {0, 1, 1}, {260, 3, 1}, {-1, 3, 2}};
    r.end = RECORDING_END_QUIT_SIGNAL;
    r.final_state = "turn 3, not dammed, score 12, family alive 4 of 4";
    return r;
}

void expect_same(const Recording& a, const Recording& b) {
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.terminal.columns, b.terminal.columns);
    EXPECT_EQ(a.terminal.lines, b.terminal.lines);
    for (int k = 0; k < TERM_KEY_COUNT; ++k) EXPECT_EQ(a.terminal.raw_codes[k], b.terminal.raw_codes[k]);
    // The sizes are asserted before each loop so that b is not indexed past its end. A failure
    // here leaves only this function; the calling test goes on.
    ASSERT_EQ(a.files.size(), b.files.size());
    for (size_t i = 0; i < a.files.size(); ++i) {
        EXPECT_EQ(a.files[i].path, b.files[i].path);
        EXPECT_EQ(a.files[i].found, b.files[i].found);
        EXPECT_EQ(a.files[i].bytes, b.files[i].bytes);
    }
    ASSERT_EQ(a.listings.size(), b.listings.size());
    for (size_t i = 0; i < a.listings.size(); ++i) {
        EXPECT_EQ(a.listings[i].path, b.listings[i].path);
        EXPECT_EQ(a.listings[i].names, b.listings[i].names);
    }
    ASSERT_EQ(a.checks.size(), b.checks.size());
    for (size_t i = 0; i < a.checks.size(); ++i) {
        EXPECT_EQ(a.checks[i].path, b.checks[i].path);
        EXPECT_EQ(a.checks[i].exists, b.checks[i].exists);
    }
    ASSERT_EQ(a.answers.size(), b.answers.size());
    for (size_t i = 0; i < a.answers.size(); ++i) {
        EXPECT_EQ(a.answers[i].key, b.answers[i].key) << i;
        EXPECT_EQ(a.answers[i].turn, b.answers[i].turn) << i;
        EXPECT_EQ(a.answers[i].count, b.answers[i].count) << i;
    }
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.final_state, b.final_state);
}

TEST(RecordingFileTest, TextReadsBackAsItWasWritten) {
    const Recording original = sample();
    Recording back;
    std::string error;
    ASSERT_TRUE(recording_parse(recording_text(original), &back, &error)) << error;
    expect_same(original, back);
}

TEST(RecordingFileTest, TheTextIsTheDocumentedOne) {
    Recording r;
    r.version = "1.0.0";
    r.seed = 7;
    r.terminal.columns = 80;
    r.terminal.lines = 30;
    r.files.push_back({"../rooms/x.map", true, "ab"});
    r.files.push_back({"brookvigil.sav", false, ""});
    r.listings.push_back({"../rooms", {"x.map"}});
    r.checks.push_back({"../rooms/x.map", true});
    r.answers = {{-1, 1, 3}, {54, 1, 1}};
    // FNV-1a, 64 bits, of "ab".
    r.end = RECORDING_END_QUIT;
    r.final_state = "turn 2, dammed, score 5, family alive 1 of 1";
    // A file line gives the byte count, the checksum and the path. The contents follow with a line
    // feed added, so "ab" ends its own line, while a file not found has just its "nofile" line.
    // The zeros after "terminal 80 30" are the key codes, which this test leaves unset.
    EXPECT_EQ(recording_text(r),
              "brookvigil-recording 1\nversion 1.0.0\nseed 7\nterminal 80 30 0 0 0 0 0 0\n"
              "file 2 089c4407b545986a ../rooms/x.map\nab\nnofile brookvigil.sav\nlisting 1 ../rooms\nx.map\n"
              "exists 1 ../rooms/x.map\nanswers\nnone 1 3\nkey 54 1\nend quit\nfinal turn 2, dammed, score 5, family "
              "alive 1 of 1\n");
}

TEST(RecordingFileTest, ARecordingWithoutItsEndWasCutOff) {
    Recording r = sample();
    r.end = RECORDING_END_CUT_OFF;
    r.final_state.clear();
    std::string text = recording_text(r);
    // The missing end line is not an error: parsing has to give back RECORDING_END_CUT_OFF with an
    // empty final state.
    EXPECT_EQ(text.find("end "), std::string::npos);
    Recording back;
    std::string error;
    ASSERT_TRUE(recording_parse(text, &back, &error)) << error;
    expect_same(r, back);
}

TEST(RecordingFileTest, DamagedRecordingsAreRefusedWithASentence) {
    const std::string good = recording_text(sample());
    // Changes the first occurrence only. Text that is not found fails the test, so a case cannot
    // quietly try an undamaged recording.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        const char* error;
    };
    // Changing b to c keeps the length, so only the checksum can tell. A count of 5 for the 4
    // bytes of "a\nb\n" takes in the added line feed, which also breaks the checksum. The last
    // case loses just its final line feed: a whole end may be missing, but not part of a line.
    const Case cases[] = {
        {"", "This is not a Brookvigil recording."},
        {"brookvigil-recording 2\n", "This is not a Brookvigil recording."},
        {replaced("seed 4294967295", "seed 4294967296"), "The recording is damaged at line 3."},
        {replaced("terminal 80 31 ", "terminal 80 "), "The recording is damaged at line 4."},
        {replaced("a\nb\n\n", "a\nc\n\n"), "The recording's copy of ../text.txt is damaged."},
        {replaced("file 4 ", "file 5 "), "The recording's copy of ../text.txt is damaged."},
        {replaced("listing 3", "listing 9"), "The recording is damaged at line"},
        {replaced("answers\n", "answer\n"), "The recording is damaged at line"},
        {replaced("key 121 1\n", "key x 1\n"), "The recording is damaged at line"},
        {replaced("end signal", "end never"), "The recording is damaged at line"},
        {good + "key 1 1\n", "The recording is damaged at line"},
        {good.substr(0, good.size() - 1), "The recording is damaged at line"},
    };
    for (const Case& c : cases) {
        Recording back;
        std::string error;
        EXPECT_FALSE(recording_parse(c.text, &back, &error)) << c.error;
        // rfind from position 0 matches only at the start, so cases without a number accept
        // whichever line is reported.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(RecordingFileTest, SavedThroughATemporaryFileAndLoadedBack) {
    const std::string path = temp_path("game.rec");
    // Saving has to replace a file that already exists.
    write_file(path, "old");
    ASSERT_TRUE(recording_save(path.c_str(), sample()));
    Recording back;
    std::string error;
    ASSERT_TRUE(recording_load(path.c_str(), &back, &error)) << error;
    expect_same(sample(), back);
    EXPECT_FALSE(recording_load((path + ".missing").c_str(), &back, &error));
    // Only the start is compared, because the system's own reason follows.
    EXPECT_EQ(error.rfind("Cannot read the recording " + path + ".missing: ", 0), 0u) << error;
    EXPECT_FALSE(recording_save("/nonexistent-folder/game.rec", sample()));
    std::remove(path.c_str());
}

}  // namespace
