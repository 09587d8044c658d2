// The line editor under a storm of keys: the buffer never overflows and
// nothing is drawn outside the edited stretch of its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/colour.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "test_support.h"

namespace {

// Queues random keys, closes them with a carriage return and lets scr_read_line consume them, then
// checks the buffer, the guard bytes behind it and every cell of the screen. The cases vary the
// start column and the length, down to a length of 0 and a start at column 80. The dots are
// painted once per case, so the edited stretch carries text over from round to round while all
// other cells must stay dots.
constexpr char GUARD = '\x7f';

// Any character code but the two that end the line.
int typed_key(std::mt19937& random) {
    // The remainder 0 to 254 becomes a key of 1 to 255, so zero is never queued. A 10 or 13 would
    // end the line before the queued keys are used up.
    int key = 1 + static_cast<int>(random() % 255);
    return key == 10 || key == 13 ? 'a' : key;
}

struct EditCase {
    int x;
    int len;
};

TEST(HostileLineEditorTest, KeyStormsStayInsideTheBufferAndTheRow) {
    const EditCase cases[] = {{0, 31}, {70, 31}, {79, 31}, {50, 1}, {10, 2}, {0, 200}, {40, 0}, {80, 31}};
    std::mt19937 random(5);
    for (const EditCase& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + ", len " + std::to_string(c.len));
        start_scripted_screen();
        scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, '.', COLOUR_GREY);
        const int usable = std::min(c.len, SCREEN_WIDTH - c.x);
        for (int round = 0; round < 20; ++round) {
            for (int k = 0; k < 300; ++k) {
                int pick = static_cast<int>(random() % 10);
                if (pick == 0)
                    push_key(KEYCODE_BACKSPACE);
                else if (pick == 1)
                    push_key(ScriptedBackend::RAW_LEFT);
                else if (pick == 2)
                    push_key(0x2000 + static_cast<int>(random() % 100));
                else
                    push_key(typed_key(random));
            }
            push_key(13);
            // Sixteen guard bytes follow the length given to the editor; with length 0 the whole
            // buffer is guard.
            std::vector<char> buffer(static_cast<size_t>(std::max(c.len, 0)) + 16, GUARD);
            int end = scr_read_line(c.x, 3, COLOUR_YELLOW, buffer.data(), c.len);
            EXPECT_EQ(end, 13);
            if (c.len > 0) {
                // strnlen stops at the buffer's end, so a missing terminator fails the check
                // instead of reading on. The terminator takes one place: with usable 10 the text
                // has at most 9 characters.
                size_t length = strnlen(buffer.data(), buffer.size());
                EXPECT_LT(static_cast<int>(length), std::max(usable, 1));
            }
            for (size_t i = static_cast<size_t>(std::max(c.len, 0)); i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], GUARD) << "byte " << i << " past the buffer was written";
            std::vector<std::string> rows = screen_text();
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    bool editable = y == 3 && x >= c.x && x < c.x + std::max(usable - 1, 0);
                    ASSERT_TRUE(editable || rows[y][x] == '.') << "cell " << x << "," << y;
                }
            }
            // What the row shows is what the buffer holds.
            if (c.len > 0) {
                EXPECT_EQ(rows[3].substr(static_cast<size_t>(c.x), strlen(buffer.data())), std::string(buffer.data()));
            }
        }
    }
}

}  // namespace
