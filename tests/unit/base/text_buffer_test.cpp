/*
 * Checks a text type whose copies share one reference-counted body until one changes, and which
 * can also borrow a literal or hold no body at all. Tests change one handle and read the others to
 * see that sharing ended in time, and they compare capacities exactly because the growth sizes are
 * part of the contract. No body and an empty string are separate states: c_str tells them apart,
 * while text, length and equals treat them alike.
 */
#include "base/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextBuffer, CopiesShareTheBodyUntilOneChanges) {
    TextBuffer a("river");
    TextBuffer b(a);
    // This compares addresses, not letters, so it passes only if both handles use one body.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(2, a.refcount());

    b.append(" bank");
    EXPECT_STREQ("river", a.c_str());
    EXPECT_STREQ("river bank", b.c_str());
    EXPECT_EQ(1, a.refcount());
    EXPECT_EQ(1, b.refcount());
}

TEST(TextBuffer, AssigningToItselfKeepsTheText) {
    TextBuffer a("mud");
    TextBuffer& same = a;
    // The count is 1, so releasing the old body before taking the new one would lose the text.
    a = same;
    EXPECT_STREQ("mud", a.c_str());
    EXPECT_EQ(1, a.refcount());
}

TEST(TextBuffer, LiteralIsBorrowedAndNeverWrittenThrough) {
    static const char LITERAL[] = "nothing";
    // A borrowed text points straight at the caller's array, which must therefore outlive it, and
    // a capacity of -1 marks that state.
    TextBuffer borrowed = TextBuffer::literal(LITERAL);
    EXPECT_EQ(LITERAL, borrowed.c_str());
    EXPECT_EQ(-1, borrowed.capacity());

    TextBuffer copy(borrowed);
    // Both handles still point at LITERAL here, so each needs a body of its own before it writes.
    copy.append(" at all");
    borrowed.append_char('!');
    EXPECT_STREQ("nothing", LITERAL);
    EXPECT_STREQ("nothing at all", copy.c_str());
    EXPECT_STREQ("nothing!", borrowed.c_str());
    EXPECT_NE(LITERAL, borrowed.c_str());
}

TEST(TextBuffer, ClearOnABorrowedLiteralCopiesFirst) {
    static const char LITERAL[] = "Random Map";
    TextBuffer t = TextBuffer::literal(LITERAL);
    // A terminator written in place would empty LITERAL itself.
    t.clear();
    EXPECT_STREQ("Random Map", LITERAL);
    EXPECT_STREQ("", t.c_str());
}

TEST(TextBuffer, EmptyBuffers) {
    TextBuffer none;
    EXPECT_EQ(nullptr, none.c_str());
    EXPECT_STREQ("", none.text());
    EXPECT_EQ(0, none.length());
    EXPECT_FALSE(none.non_empty());

    // Appending null to a text without a body creates none, whereas clear below does.
    none.append(nullptr);
    EXPECT_EQ(nullptr, none.c_str());

    TextBuffer cleared;
    cleared.clear();
    ASSERT_NE(nullptr, cleared.c_str());
    EXPECT_STREQ("", cleared.c_str());
    EXPECT_FALSE(cleared.non_empty());

    TextBuffer x;
    x.append("x");
    EXPECT_STREQ("x", x.c_str());
    EXPECT_TRUE(x.non_empty());
}

TEST(TextBuffer, AppendGrowsToExactlyTheNeededSize) {
    TextBuffer t("abc");
    // The capacity counts the terminator: 3 + 1 here, and 5 + 1 after the append, with no spare
    // room.
    EXPECT_EQ(4, t.capacity());
    t.append("de");
    EXPECT_EQ(6, t.capacity());
    EXPECT_EQ(5, t.length());
    // Asking for less than the present capacity doesn't shrink it; asking for more gives exactly
    // that size.
    t.reserve(3);
    EXPECT_EQ(6, t.capacity());
    t.reserve(20);
    EXPECT_EQ(20, t.capacity());
    EXPECT_STREQ("abcde", t.c_str());
}

TEST(TextBuffer, LengthFollowsChanges) {
    TextBuffer t("ab");
    EXPECT_EQ(2, t.length());
    t.append("cd");
    EXPECT_EQ(4, t.length());
    // A terminator at index 1 leaves only the first letter. length has to notice this direct
    // write, so it can't rely on a value remembered from before.
    t.writable_data()[1] = '\0';
    EXPECT_EQ(1, t.length());
}

TEST(TextBuffer, AppendingItsOwnTextDoublesIt) {
    TextBuffer t("abcdefghijklmnopqrstuvwxyz");
    // The source lies inside the buffer being grown, so the old body must last until its 26
    // letters are copied.
    t.append(t.c_str());
    EXPECT_STREQ("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", t.c_str());
}

TEST(TextBuffer, FormatMayReadItsOwnText) {
    TextBuffer t("Primus");
    // Both arguments point into the text being replaced, so it must stay intact until the output
    // is complete.
    t.format("%s and %s", t.c_str(), t.c_str());
    EXPECT_STREQ("Primus and Primus", t.c_str());
}

TEST(TextBuffer, CharFromEnd) {
    TextBuffer t("abc");
    EXPECT_EQ('c', t.char_from_end(0));
    EXPECT_EQ('a', t.char_from_end(2));
    // Indexes from the end run from 0 to length - 1. One further gives 0, as does any index into
    // an empty text.
    EXPECT_EQ(0, t.char_from_end(3));
    EXPECT_EQ(0, TextBuffer().char_from_end(0));
}

TEST(TextBuffer, FormatTriesDoublingSizes) {
    struct Case {
        int length;
        int capacity;
    };
    // The buffer starts at 100 and doubles until the text and its terminator fit: 99 letters fit
    // in 100, 100 letters need 200, and 450 pass through 200 and 400 to reach 800.
    const Case cases[] = {{0, 100}, {99, 100}, {100, 200}, {199, 200}, {200, 400}, {450, 800}};
    for (const Case& c : cases) {
        std::string expected(static_cast<size_t>(c.length), 'w');
        TextBuffer t;
        EXPECT_EQ(c.length, t.format("%s", expected.c_str()));
        EXPECT_EQ(expected, t.c_str());
        EXPECT_EQ(c.capacity, t.capacity()) << "length " << c.length;
        EXPECT_EQ(c.length, t.length());
    }
}

TEST(TextBuffer, TextPrintfFormats) {
    TextBuffer t = text_printf("%d rocks, %s", 3, "wet");
    EXPECT_STREQ("3 rocks, wet", t.c_str());
}

TEST(TextBuffer, HasExtensionIgnoresCase) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Only the part after the last dot counts, and the dot is required: map alone fails while .map
    // passes.
    const Case cases[] = {{"Rivers.MAP", true}, {"a.b.map", true}, {"map", false},
                          {"a.map.txt", false}, {"x.mapx", false}, {".map", true}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, TextBuffer(c.text).has_extension("map")) << c.text;
    EXPECT_FALSE(TextBuffer().has_extension("map"));
}

TEST(TextBuffer, StripExtension) {
    TextBuffer named("Rivers.map");
    EXPECT_TRUE(named.strip_extension());
    EXPECT_STREQ("Rivers", named.c_str());
    // With no dot left there is nothing to strip, so the call returns false and keeps the text.
    EXPECT_FALSE(named.strip_extension());
    EXPECT_STREQ("Rivers", named.c_str());

    TextBuffer twice("a.b.map");
    TextBuffer shared(twice);
    // Only the last extension goes, and stripping must detach first because shared still uses the
    // same body.
    EXPECT_TRUE(twice.strip_extension());
    EXPECT_STREQ("a.b", twice.c_str());
    EXPECT_STREQ("a.b.map", shared.c_str());
}

TEST(TextBuffer, SanitizeFilename) {
    // Slash, colon and backslash each become an underscore, while dots stay.
    TextBuffer t("../a:b\\c");
    t.sanitize_filename();
    EXPECT_STREQ(".._a_b_c", t.c_str());
}

TEST(TextBuffer, AdoptAndResetCapacity) {
    char* heap = new char[6];
    strcpy(heap, "grass");
    TextBuffer t;
    // adopt takes over the array itself without copying, so it has to come from new[] and isn't
    // freed here. The capacity of 6 is five letters and the terminator.
    t.adopt(heap);
    EXPECT_EQ(heap, t.c_str());
    EXPECT_EQ(6, t.capacity());

    // This discards the text and leaves an empty string in 12 bytes, whereas assigning null below
    // leaves no body.
    t.reset_capacity(12);
    EXPECT_EQ(12, t.capacity());
    EXPECT_STREQ("", t.c_str());

    t.assign(nullptr);
    EXPECT_EQ(nullptr, t.c_str());
}

TEST(TextBuffer, EqualsTreatsNullAsEmpty) {
    EXPECT_TRUE(TextBuffer().equals(""));
    EXPECT_TRUE(TextBuffer("a").equals("a"));
    EXPECT_FALSE(TextBuffer("a").equals("ab"));
    // Null counts as empty on either side, as the missing body in the first check or as the
    // argument here.
    EXPECT_TRUE(TextBuffer("").equals(nullptr));
}

}  // namespace
