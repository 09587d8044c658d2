/*
 * Checks the screen layer by driving it with a scripted terminal instead of a real one. A test
 * queues keys, calls the scr_ and key_ functions, then compares either the cell buffer or what the
 * backend recorded: presents, waits, sleeps and the text last shown. Tests that need something to
 * happen at an exact moment derive from ScriptedBackend, install their own object with
 * scr_set_backend and then call scr_init. The installed backend and the quit flag outlive a single
 * test, so both have to be put back afterwards. Cases that end the process run as death tests, in
 * a child.
 */
#include "display/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/colour.h"
#include "display/scripted_backend.h"
#include "display/terminal_backend.h"
#include "test_support.h"

namespace {

// The cast is unchecked, so this holds only while the installed backend is a ScriptedBackend or
// derives from it. Looking it up on each call follows any replacement.
ScriptedBackend* terminal() {
    return static_cast<ScriptedBackend*>(scr_backend());
}

// Records leaving the terminal where a death test can see it.
class ReportingBackend : public ScriptedBackend {
public:
    // active() is asked before the base class stops, so the line appears only when there was a
    // started terminal to leave. It goes to stderr because that is the stream a death test
    // matches.
    void stop() override {
        if (active()) fprintf(stderr, "terminal restored\n");
        ScriptedBackend::stop();
    }
    // Empty polls print nothing, so the message marks a key really consumed.
    int read_key() override {
        int key = ScriptedBackend::read_key();
        if (key > 0) fprintf(stderr, "key taken\n");
        return key;
    }
};

// Each test starts from a newly started screen. Clearing the flag afterwards keeps a signal raised
// in one test from ending the first waiting read of the next.
class Screen : public ::testing::Test {
protected:
    void SetUp() override { start_scripted_screen(); }
    void TearDown() override { scr_clear_quit_signal(); }
};

// Reads the cell buffer, which can be ahead of what the terminal shows until the next scr_refresh.
char cell_char(int x, int y) {
    char ch;
    int colour;
    scr_get_cell(x, y, &ch, &colour);
    return ch;
}

int cell_colour(int x, int y) {
    char ch;
    int colour;
    scr_get_cell(x, y, &ch, &colour);
    return colour;
}

TEST_F(Screen, InitPaintsGreyAndDefinesEveryPair) {
    EXPECT_EQ(1, terminal()->starts());
    // ASSERT rather than EXPECT stops at the first wrong cell instead of reporting one failure per
    // cell.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            ASSERT_EQ(' ', cell_char(x, y));
            ASSERT_EQ(COLOUR_GREY, cell_colour(x, y));
        }
    EXPECT_EQ(TERM_WHITE, terminal()->defined_foreground(COLOUR_ON_BLUE));
    EXPECT_EQ(TERM_BLUE, terminal()->defined_background(COLOUR_ON_BLUE));
    EXPECT_EQ(TERM_CYAN, terminal()->defined_foreground(COLOUR_LIGHT_CYAN));
    EXPECT_EQ(TERM_BLACK, terminal()->defined_foreground(COLOUR_INVERSE));
    EXPECT_EQ(TERM_WHITE, terminal()->defined_background(COLOUR_INVERSE));
}

TEST(ColourTable, RowsHoldTheirReferenceColours) {
    struct Case {
        int colour;
        uint8_t fg[3];
        uint8_t bg[3];
        int bright;
    };
    const Case cases[] = {
        {COLOUR_ON_RED, {255, 255, 255}, {128, 0, 0}, 0}, {COLOUR_SKY_BLUE, {32, 128, 255}, {0, 16, 32}, 1},
        {COLOUR_GREY, {192, 192, 192}, {0, 0, 0}, 0},     {COLOUR_DARK_GREY_2, {96, 96, 96}, {0, 0, 0}, 1},
        {COLOUR_ORANGE, {255, 192, 64}, {0, 0, 0}, 0},    {COLOUR_LIGHT_GREY, {196, 196, 196}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The colour constant is the row index, so a row inserted or moved in the table shows up
        // here as a mismatch.
        const ColourDef& def = COLOUR_TABLE[c.colour];
        EXPECT_EQ(0, memcmp(c.fg, def.fg_rgb, 3)) << c.colour;
        EXPECT_EQ(0, memcmp(c.bg, def.bg_rgb, 3)) << c.colour;
        EXPECT_EQ(c.bright, def.bright) << c.colour;
    }
}

TEST(ScreenSize, OnlyEightyColumnsAndThirtyLinesOrMoreAreUsable) {
    const char* columns = "You must play in a 80 column terminal.";
    const char* lines = "You must have at least 30 lines in your terminal.";
    struct Case {
        int columns;
        int lines;
        const char* problem;
    };
    // The width must be exactly 80, so 81 is refused like 79, while 30 lines is only a minimum.
    // Width is judged first: 81x29 and 0x0 fail on both counts but report the columns.
    const Case cases[] = {{80, 30, nullptr}, {80, 61, nullptr}, {81, 30, columns}, {79, 30, columns},
                          {80, 29, lines},   {81, 29, columns}, {0, 0, columns}};
    for (const Case& c : cases) {
        const char* problem = scr_size_problem(c.columns, c.lines);
        if (c.problem)
            EXPECT_STREQ(c.problem, problem) << c.columns << "x" << c.lines;
        else
            EXPECT_EQ(nullptr, problem) << c.columns << "x" << c.lines;
    }
}

TEST(ScreenSizeDeathTest, WrongTerminalEndsTheProgramAfterOneKey) {
    // The scripted "x" is the key the refusal waits for before it exits.
    EXPECT_EXIT(start_scripted_screen("x", 81, 30), ::testing::ExitedWithCode(255),
                "You must play in a 80 column terminal.");
    EXPECT_EXIT(start_scripted_screen("x", 80, 29), ::testing::ExitedWithCode(255),
                "You must have at least 30 lines in your terminal.");
}

TEST(ScreenSizeDeathTest, RefusalLeavesTheTerminalPrintsThenWaitsForAKey) {
    // The pattern spans all three lines with nothing between them, which fixes their order: the
    // terminal is left first so that the message lands on the ordinary screen, and the key is
    // taken last so that it can be read. 79x40 fails on width alone.
    EXPECT_EXIT(
        {
            ReportingBackend reporting;
            reporting.reset("q", 79, 40);
            scr_set_backend(&reporting);
            scr_init();
        },
        ::testing::ExitedWithCode(255), "terminal restored\nYou must play in a 80 column terminal.\nkey taken\n");
}

TEST_F(Screen, WriteStopsAtTheRightEdge) {
    // Ten columns remain from 70 to 79, so 'a' to 'j' are written and the last six letters are
    // dropped, not carried to row 4.
    scr_write(70, 3, "abcdefghijklmnop", COLOUR_YELLOW);
    EXPECT_EQ('a', cell_char(70, 3));
    EXPECT_EQ('j', cell_char(79, 3));
    EXPECT_EQ(COLOUR_YELLOW, cell_colour(79, 3));
    EXPECT_EQ(' ', cell_char(0, 4));
    EXPECT_EQ(COLOUR_GREY, cell_colour(0, 4));
    EXPECT_EQ(' ', cell_char(69, 3));
}

TEST_F(Screen, FillCoversItsRectangleOnly) {
    // Covers columns 2 to 4 of rows 1 and 2, so (4, 2) is the last cell inside and (5, 2) the
    // first one outside.
    scr_fill(2, 1, 3, 2, '#', COLOUR_ON_RED);
    std::vector<std::string> rows = screen_text();
    EXPECT_EQ("  ###", rows[1].substr(0, 5));
    EXPECT_EQ("  ###", rows[2].substr(0, 5));
    EXPECT_EQ(std::string(80, ' '), rows[3]);
    EXPECT_EQ(COLOUR_ON_RED, cell_colour(4, 2));
    EXPECT_EQ(COLOUR_GREY, cell_colour(5, 2));
}

TEST_F(Screen, EmptyFillChangesNothing) {
    // Clears the dirty mark that start-up may have left, so that a mark seen later could come only
    // from the fills.
    scr_refresh();
    ASSERT_FALSE(scr_cells_dirty());
    scr_fill(5, 5, 0, 3, '#', COLOUR_RED);
    scr_fill(5, 5, 3, -1, '#', COLOUR_RED);
    EXPECT_FALSE(scr_cells_dirty());
    EXPECT_EQ(' ', cell_char(5, 5));
}

TEST_F(Screen, RefreshPresentsOnlyAChangedBuffer) {
    scr_refresh();
    // Counted after a first refresh has settled the buffer, so the second refresh has nothing to
    // present.
    int presents = terminal()->presents();
    scr_refresh();
    EXPECT_EQ(presents, terminal()->presents());

    scr_set_cell(79, 29, '@', COLOUR_WHITE);
    EXPECT_TRUE(scr_cells_dirty());
    EXPECT_NE('@', terminal()->shown_char(79, 29));
    scr_refresh();
    EXPECT_EQ(presents + 1, terminal()->presents());
    EXPECT_FALSE(scr_cells_dirty());
    EXPECT_EQ('@', terminal()->shown_char(79, 29));
    EXPECT_EQ(COLOUR_WHITE, terminal()->shown_colour(79, 29));

    // A redraw presents even though the buffer is clean, unlike a refresh.
    scr_redraw();
    EXPECT_EQ(presents + 2, terminal()->presents());
}

TEST_F(Screen, DelayIsInWholeMillisecondsOfSixtieths) {
    const int frames[] = {0, 1, 3, 5, 8, 60};
    // Frames times 1000 / 60, rounded down: 1 gives 16.67 and so 16, 5 gives 83.33 and so 83, 8
    // gives 133.33 and so 133.
    const int expected_ms[] = {0, 16, 50, 83, 133, 1000};
    for (int i = 0; i < 6; ++i) {
        int64_t before = terminal()->slept_ms();
        scr_delay(frames[i]);
        EXPECT_EQ(expected_ms[i], terminal()->slept_ms() - before) << frames[i] << " frames";
    }
}

TEST_F(Screen, SpecialKeysAreTranslated) {
    struct Case {
        int raw;
        int key;
    };
    // Three raw codes merge into KEYCODE_BACKSPACE, but 8 is passed through as it is. Codes with
    // no translation, such as 255 and 0x2000, also come back unchanged, as does a value that is
    // already a KEYCODE.
    const Case cases[] = {
        {127, KEYCODE_BACKSPACE},
        {ScriptedBackend::RAW_BACKSPACE, KEYCODE_BACKSPACE},
        {ScriptedBackend::RAW_DELETE_LINE, KEYCODE_BACKSPACE},
        {ScriptedBackend::RAW_UP, KEYCODE_UP},
        {ScriptedBackend::RAW_LEFT, KEYCODE_LEFT},
        {ScriptedBackend::RAW_RIGHT, KEYCODE_RIGHT},
        {ScriptedBackend::RAW_DOWN, KEYCODE_DOWN},
        {'a', 'a'},
        {8, 8},
        {255, 255},
        {KEYCODE_LEFT, KEYCODE_LEFT},
        {0x2000, 0x2000},
    };
    for (const Case& c : cases) push_key(c.raw);
    for (const Case& c : cases) EXPECT_EQ(c.key, key_get(false)) << "raw " << c.raw;
}

TEST_F(Screen, KeyGetWithoutWaitingReturnsZeroWhenNothingIsTyped) {
    EXPECT_EQ(0, key_get(false));
    EXPECT_EQ(0, terminal()->waits());
    EXPECT_FALSE(key_pending());
}

TEST_F(Screen, PendingKeyStaysQueued) {
    push_keys("ab");
    EXPECT_TRUE(key_pending());
    EXPECT_TRUE(key_pending());
    // The first key_pending call took 'a' from the terminal and held it; the second found it held
    // and took nothing more, so only 'b' is left there. The held key must come out first to keep
    // the typing order.
    EXPECT_EQ(1, terminal()->keys_left());
    EXPECT_EQ('a', key_get(true));
    EXPECT_EQ('b', key_get(true));
    EXPECT_EQ(0, terminal()->waits());
}

TEST_F(Screen, FlushDropsTheQueueAndOneWaitingKey) {
    push_keys("abc");
    // Moves 'a' out of the terminal into the held place, so the first flush drops 'a' and leaves
    // 'b' to be read. By the second flush nothing is held, and it takes 'c' from the terminal.
    EXPECT_TRUE(key_pending());
    key_flush();
    EXPECT_EQ('b', key_get(false));
    key_flush();
    EXPECT_EQ(0, terminal()->keys_left());
    EXPECT_EQ(0, key_get(false));
}

TEST_F(Screen, WaitingForAKeySleepsOnTheTerminalBetweenPolls) {
    // Nothing is scripted, so the read can end only because the backend stops waiting after
    // STARVED_WAIT_LIMIT rounds; without that limit the test would hang.
    EXPECT_EQ(KEYCODE_QUIT_SIGNAL, key_get(true));
    // One sleep per empty poll, never a busy loop of reads.
    EXPECT_EQ(ScriptedBackend::STARVED_WAIT_LIMIT, terminal()->waits());
    EXPECT_LE(terminal()->yields(), ScriptedBackend::STARVED_WAIT_LIMIT + 1);
}

// Input that has ended never brings a key: the first wait that finds it so
// ends the read as a hangup would, with no second wait.
TEST_F(Screen, EndedInputCountsAsAHangup) {
    push_key('a');
    terminal()->close_input();
    EXPECT_EQ('a', key_get(true));
    EXPECT_EQ(KEYCODE_QUIT_SIGNAL, key_get(true));
    EXPECT_TRUE(scr_quit_signal_received());
    // 'a' was ready without waiting, so the single wait belongs to the second read.
    EXPECT_EQ(1, terminal()->waits());
}

// Raises SIGTERM during its first wait, as if it came while the wait was
// blocked, and records for each wait whether the wake descriptor it was
// handed was readable, as a blocked poll would see it.
class SignalDuringWaitBackend : public ScriptedBackend {
public:
    // One entry per wait; being empty also marks the first wait.
    std::vector<bool> woken;
    bool wait_for_input(int ms, int wake_fd) override {
        // raise returns only after the handler has run, so any wake the handler sends is already
        // there when the descriptor is polled below.
        if (woken.empty()) raise(SIGTERM);
        struct pollfd fd = {wake_fd, POLLIN, 0};
        // A zero timeout only peeks: it neither blocks nor drains the descriptor. A negative
        // descriptor counts as not woken.
        woken.push_back(wake_fd >= 0 && poll(&fd, 1, 0) == 1);
        return ScriptedBackend::wait_for_input(ms, wake_fd);
    }
};

TEST(ScreenWake, AQuitSignalWakesABlockedWaitAndClearingQuietsIt) {
    SignalDuringWaitBackend waiting;
    waiting.reset("", 80, 30);
    scr_set_backend(&waiting);
    scr_init();
    EXPECT_EQ(KEYCODE_QUIT_SIGNAL, key_get(true));
    ASSERT_EQ(1u, waiting.woken.size());
    EXPECT_TRUE(waiting.woken[0]);
    // A wake left behind would end every later wait at once: a busy loop.
    scr_clear_quit_signal();
    // No signal comes this time, so the read runs on until the backend gives up, and its first
    // wait shows whether the old wake was drained.
    EXPECT_EQ(KEYCODE_QUIT_SIGNAL, key_get(true));
    ASSERT_GE(waiting.woken.size(), 2u);
    EXPECT_FALSE(waiting.woken[1]);
    scr_clear_quit_signal();
    // The screen layer was given a pointer to the local backend, so another one has to be
    // installed before that object is destroyed.
    start_scripted_screen();
}

// The terminal backend's reads outside curses mode (as at a refusal), until
// its wait says the input has ended; a wait that never says so would block.
std::string keys_until_input_ends(TerminalBackend* terminal) {
    std::string keys;
    // Bounds the loop when the end is never reported but the waits keep returning; the inputs used
    // here hold at most one byte.
    for (int i = 0; i < 20; ++i) {
        int key = terminal->read_key();
        if (key > 0)
            keys += static_cast<char>(key);
        else if (!terminal->wait_for_input(-1, -1))
            return keys;
    }
    // The suffix makes the caller's comparison fail with a readable reason.
    return keys + " (no end seen)";
}

TEST(TerminalInput, EndOfFileAndAClosedPipeEndTheInput) {
    // Descriptor 0 is shared by the whole test process, so the original is kept aside and put back
    // at the end.
    int saved_stdin = dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin, 0);
    int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
    EXPECT_EQ("", keys_until_input_ends(curses_backend())) << "/dev/null";
    for (const char* written : {"", "x"}) {
        int ends[2];
        ASSERT_EQ(0, pipe(ends));
        ASSERT_EQ(static_cast<ssize_t>(strlen(written)), write(ends[1], written, strlen(written)));
        // With the last write end closed, a reader gets the buffered byte, if any, and then end of
        // file. Were it left open, the wait would block.
        close(ends[1]);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        EXPECT_EQ(written, keys_until_input_ends(curses_backend())) << "a pipe that held \"" << written << "\"";
    }
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
}

TEST_F(Screen, QuitSignalEndsAWaitingRead) {
    push_key('a');
    raise(SIGTERM);
    EXPECT_TRUE(scr_quit_signal_received());
    // The flag outranks a key already queued, but the key is not lost: the non-waiting read below
    // returns 'a' while the flag is still set.
    EXPECT_EQ(KEYCODE_QUIT_SIGNAL, key_get(true));
    EXPECT_EQ('a', key_get(false));
    scr_clear_quit_signal();
    push_key('b');
    EXPECT_EQ('b', key_get(true));
}

TEST_F(Screen, EachQuitSignalOnlyRaisesTheFlag) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : signals) {
        // Cleared each round so that the flag left by the previous signal cannot satisfy the
        // check. By default each of these signals would kill the process, so merely reaching the
        // check shows that it was caught.
        scr_clear_quit_signal();
        raise(sig);
        EXPECT_TRUE(scr_quit_signal_received()) << sig;
    }
}

TEST_F(Screen, HeldSignalsArriveWhenReleased) {
    // While held, the signal stays pending instead of being dropped, and it is delivered on
    // release.
    scr_hold_signals(true);
    raise(SIGINT);
    EXPECT_FALSE(scr_quit_signal_received());
    scr_hold_signals(false);
    EXPECT_TRUE(scr_quit_signal_received());
}

TEST(ScreenDeathTest, EndingSignalRestoresTheTerminalAndStillKills) {
    const int signals[] = {SIGSEGV, SIGABRT,   SIGFPE,  SIGILL,  SIGTRAP, SIGSYS, SIGUSR1,   SIGUSR2,  SIGALRM,
                           SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (int sig : signals) {
        // KilledBySignal requires the child to die of the signal itself, not to exit normally
        // after the clean-up, so a parent process still sees the true cause.
        EXPECT_EXIT(
            {
                ReportingBackend reporting;
                reporting.reset("", 80, 30);
                scr_set_backend(&reporting);
                scr_init();
                raise(sig);
            },
            ::testing::KilledBySignal(sig), "terminal restored");
    }
}

// Past the file-size limit a write must fail with an error the saver can
// report, not kill the game.
TEST(ScreenDeathTest, FileSizeLimitFailsTheWriteInsteadOfKilling) {
    // The limit is lowered inside the child, so the other tests keep theirs. 1000 bytes may sit in
    // the stdio buffer, hence the fflush to force the write past 100 bytes. errno is saved before
    // fclose and remove can change it. Exit code 0 means the write failed with EFBIG, 2 that it
    // did not, and 3 that the file could not be opened.
    EXPECT_EXIT(
        {
            ReportingBackend reporting;
            reporting.reset("", 80, 30);
            scr_set_backend(&reporting);
            scr_init();
            rlimit small;
            small.rlim_cur = 100;
            small.rlim_max = 100;
            setrlimit(RLIMIT_FSIZE, &small);
            std::FILE* file = std::fopen(temp_path("big").c_str(), "wb");
            if (!file) std::exit(3);
            char block[1000] = {};
            errno = 0;
            bool failed = std::fwrite(block, 1, sizeof block, file) < sizeof block || std::fflush(file) != 0;
            int error = errno;
            std::fclose(file);
            std::remove(temp_path("big").c_str());
            std::exit(failed && error == EFBIG ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Takes its set-up and tear-down from Screen. scr_read_line returns the key that ended the line,
// which is why these tests expect 13, 10 or KEYCODE_QUIT_SIGNAL.
class ReadLine : public Screen {};

TEST_F(ReadLine, FromColumn75AcceptsFourCharacters) {
    push_keys("abcdefg\r");
    char buf[31];
    // Five columns remain from 75 and the last is kept free, so four characters fit although the
    // buffer would take more. Column 79 keeps its blank and its grey.
    EXPECT_EQ(13, scr_read_line(75, 4, COLOUR_YELLOW, buf, 30));
    EXPECT_STREQ("abcd", buf);
    EXPECT_EQ("abcd ", screen_text()[4].substr(75));
    EXPECT_EQ(COLOUR_YELLOW, cell_colour(78, 4));
    EXPECT_EQ(COLOUR_GREY, cell_colour(79, 4));
}

TEST_F(ReadLine, LengthLimitKeepsRoomForTheTerminator) {
    push_keys("123456\n");
    char buf[5];
    // A size of 5 leaves four characters and the terminator; '5' and '6' are read and dropped.
    // Line feed ends the line just as carriage return does.
    EXPECT_EQ(10, scr_read_line(0, 0, COLOUR_GREY, buf, 5));
    EXPECT_STREQ("1234", buf);
}

TEST_F(ReadLine, BackspaceRemovesTheLastCharacterAndBlanksItsCell) {
    // The text goes from empty (this key is ignored) to "ab", "a", "ac", "a", empty and "xy". It
    // never grows past two characters, so the dots in columns 12 and 13 survive.
    push_key(KEYCODE_BACKSPACE);
    push_keys("ab");
    push_key(127);
    push_keys("c");
    push_key(ScriptedBackend::RAW_BACKSPACE);
    push_key(ScriptedBackend::RAW_BACKSPACE);
    push_keys("xy\r");
    char buf[31];
    scr_write(10, 2, "....", COLOUR_GREY);
    EXPECT_EQ(13, scr_read_line(10, 2, COLOUR_GREEN, buf, 30));
    EXPECT_STREQ("xy", buf);
    EXPECT_EQ("xy..", screen_text()[2].substr(10, 4));
}

TEST_F(ReadLine, BackspaceOnAnEmptyLineDoesNothing) {
    // Stands just left of the field, where a backspace that stepped out of it would erase.
    scr_write(9, 2, "#", COLOUR_GREY);
    push_key(KEYCODE_BACKSPACE);
    push_keys("\r");
    char buf[31];
    scr_read_line(10, 2, COLOUR_GREEN, buf, 30);
    EXPECT_STREQ("", buf);
    EXPECT_EQ('#', cell_char(9, 2));
}

TEST_F(ReadLine, ArrowsAndSpecialKeysAreIgnoredButControlCharactersKept) {
    push_key(ScriptedBackend::RAW_UP);
    push_keys("a");
    push_key(ScriptedBackend::RAW_LEFT);
    push_key(0x2000);
    push_key(1);
    push_keys("b\n");
    char buf[31];
    scr_read_line(0, 0, COLOUR_GREY, buf, 30);
    // Code 1 is stored while the arrows and 0x2000 are dropped.
    EXPECT_STREQ("a\001b", buf);
}

TEST_F(ReadLine, EchoesEachCharacterBeforeTheNextKey) {
    push_keys("hi\r");
    char buf[31];
    scr_read_line(40, 20, COLOUR_GREY, buf, 30);
    // The Enter key ends the line without another redraw; everything typed before it was shown.
    EXPECT_EQ("hi", terminal()->shown_row(20).substr(40, 2));
}

// Sends SIGHUP as the n-th key is read: the hangup comes in the middle of typing.
class HangupBackend : public ScriptedBackend {
public:
    // Counts down with each key read. Starting from 0 the first key makes it -1, so the signal is
    // never sent.
    int hang_at_key = 0;
    int read_key() override {
        int key = ScriptedBackend::read_key();
        if (key > 0 && --hang_at_key == 0) raise(SIGHUP);
        return key;
    }
};

struct CutLineCase {
    const char* keys;
    int hang_at_key;  // 0: the terminal goes quiet after the keys, as when it is closed
};

// A hangup while the line is typed, even with its Enter already on the way,
// cancels it: the half-typed text must never pass for an answer.
TEST(ReadLineHangup, QuitSignalCancelsTheLine) {
    // In the second case the signal comes as 'k', the fourth key, is read, with Enter still queued
    // behind it. In the first the keys simply run out.
    const CutLineCase cases[] = {{"rock", 0}, {"rock\r", 4}};
    for (const CutLineCase& c : cases) {
        HangupBackend hanging;
        hanging.reset(c.keys, 80, 30);
        hanging.hang_at_key = c.hang_at_key;
        scr_set_backend(&hanging);
        scr_init();
        // Filled beforehand so that an untouched buffer cannot pass for one that was emptied.
        char buf[31] = "stale";
        EXPECT_EQ(KEYCODE_QUIT_SIGNAL, scr_read_line(0, 0, COLOUR_GREY, buf, 30)) << c.keys;
        EXPECT_STREQ("", buf) << c.keys;
        scr_clear_quit_signal();
        start_scripted_screen();
    }
}

}  // namespace
