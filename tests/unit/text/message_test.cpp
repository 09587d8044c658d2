/*
 * Checks how report formats are turned into finished messages and written to a text panel. Most
 * tests send a report through the message calls to the fixture's own panel and compare its first
 * line; others call msg_format() and look at the text alone. The current panel and g_father are
 * global state, so SetUp points them at the fixture's objects and TearDown resets them. The panel
 * is cleared before each report, which keeps the rows of one table independent.
 */
#include "text/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "creature/creature.h"
#include "display/text_panel.h"
#include "test_support.h"
#include "world/item.h"

namespace {

// A panel wide enough that no report wraps, so one line holds one whole message.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        father = creature_new(CREATURE_YOU);
        g_father = father;
        primus = creature_new(CREATURE_PRIMUS);
        boulder = item_new(ITEM_BOULDER);
        rocks = item_new(ITEM_SMALL_ROCK);
        rocks->count = 3;
        // Must come before fresh_panel(), whose empty message goes to whichever panel is current.
        msg_set_panel(&panel);
        fresh_panel();
    }
    void TearDown() override {
        // The globals are reset before the objects go, because the fixture's panel and creatures
        // do not outlive the test.
        msg_set_panel(&g_msg_panel);
        g_father = nullptr;
        creature_destroy_single(father);
        creature_destroy_single(primus);
        delete boulder;
        delete rocks;
    }
    void fresh_panel() {
        panel.clear();
        // After this empty message, a prompt written by an earlier test is no longer the last
        // thing printed.
        msg_print("");
    }
    // Returns a copy of the line with its trailing blanks, so the expected texts must include the
    // two blanks added after a sentence.
    std::string printed(const std::function<void()>& report) {
        fresh_panel();
        report();
        return panel.line(0);
    }

    TextPanel panel{200, 6};
    Creature* father = nullptr;
    Creature* primus = nullptr;
    Item* boulder = nullptr;
    Item* rocks = nullptr;
};

// "%S" is the subject, "%O" the object with its article, "%o" the object's text as given, "%v" the
// verb passed in and "%r" the subject's possessive. A verb in angle brackets is conjugated for the
// subject: "%S <pick> up %O." with primus and boulder gives "Primus picks up a boulder." An object
// that is the subject itself becomes "yourself" or "itself".
TEST_F(MessageTest, ReportsConjugateForTheirActors) {
    struct ReportCase {
        // Rows hold the call and not its result, because each report has to run after printed()
        // has cleared the panel.
        std::function<void()> report;
        const char* expected;
    };
    const ReportCase cases[] = {
        {[&] { msg_report("%S <climb> up.", father); }, "You climb up.  "},
        {[&] { msg_report("%S <be> already carrying something.", primus); }, "Primus is already carrying something.  "},
        {[&] { msg_report_object("%S <pick> up %O.", primus, boulder); }, "Primus picks up a boulder.  "},
        {[&] { msg_report_creature("%S <swap> places with %O.", father, primus); }, "You swap places with Primus.  "},
        {[&] { msg_report_verb("%S %v %O.", father, "thwack", primus); }, "You thwack Primus.  "},
        {[&] { msg_report_verb("%S %v %O.", primus, "thwack", father); }, "Primus thwacks you.  "},
        {[&] { msg_report_creature("%S <decide> not to aim at %O.", father, father); },
         "You decide not to aim at yourself.  "},
        {[&] { msg_report_creature("%S <hurt> %O.", primus, primus); }, "Primus hurts itself.  "},
        {[&] { msg_report_item("%S <be> blocked.", boulder); }, "A boulder is blocked.  "},
        {[&] { msg_report_item("  %S\n", rocks); }, "  3 Small rocks"},
        {[&] { msg_report_text("%S <be> blocked by %O.", father, "mud"); }, "You are blocked by mud.  "},
        {[&] { msg_report_text("%S <see> %O.", father, "old tree"); }, "You see an old tree.  "},
        {[&] { msg_report_text("%S <see> %o.", father, "a river"); }, "You see a river.  "},
        {[&] { msg_report("%S <yell>: \"Tag!  You're it!\"", primus); }, "Primus yells: \"Tag!  You're it!\"  "},
        {[&] { msg_report("%S <drop> %r rock.", father); }, "You drop your rock.  "},
        {[&] { msg_report("%S <drop> %r rock.", primus); }, "Primus drops its rock.  "},
        {[&] { msg_report("%S <pick> up a rock and <have> it.", primus); }, "Primus picks up a rock and has it.  "},
    };
    for (const ReportCase& c : cases) EXPECT_EQ(c.expected, printed(c.report));
}

// Without any actor both sides fall back to "no tea", and "%S" and "%O" put an article before it
// while "%o" does not. "%%" gives one percent sign, an unknown letter or a lone "%" at the end
// vanishes, and an unclosed "<climb" is still conjugated.
TEST_F(MessageTest, PlaceholdersWithoutActorsAndOddPercents) {
    struct FormatCase {
        const char* fmt;
        const char* expected;
    };
    const FormatCase cases[] = {
        {"There is nothing here to mark free.", "There is nothing here to mark free.  "},
        {"%S <see> %O.", "A no tea sees a no tea.  "},
        {"%S <see> %o.", "A no tea sees no tea.  "},
        {"100%% sure%", "100% Sure"},
        {"%<be> is literal, %q is dropped", "<Be> is literal,  is dropped"},
        {"%S <climb", "A no tea climbs"},
        {"%v.", ".  "},
        {"", ""},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(c.expected,
                     msg_format(c.fmt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr).text())
            << c.fmt;
}

TEST_F(MessageTest, FirstGivenFormOfAnActorCounts) {
    // The creature form wins over the item and text forms.
    EXPECT_STREQ("Primus pushes a boulder.  ",
                 msg_format("%S <push> %O.", primus, rocks, "ghosts", nullptr, nullptr, boulder, "mud").text());
    // A plural text subject takes the plural verb and pronouns.
    EXPECT_STREQ(
        "Small rocks are in their place.  ",
        msg_format("%S <be> in %r place.", nullptr, nullptr, "small rocks", nullptr, nullptr, nullptr, nullptr).text());
    // The same item pointer stands on both sides, which makes the object reflexive.
    EXPECT_STREQ("A boulder blocks itself.  ",
                 msg_format("%S <block> %O.", nullptr, boulder, nullptr, nullptr, nullptr, boulder, nullptr).text());
    // Two different items are two actors even of the same type.
    Item* other = item_new(ITEM_BOULDER);
    EXPECT_STREQ("A boulder hits a boulder.  ",
                 msg_format("%S <hit> %O.", nullptr, boulder, nullptr, nullptr, nullptr, other, nullptr).text());
    // TearDown deletes the fixture's own items, so this extra one is freed here.
    delete other;
}

TEST_F(MessageTest, PrintAddsTwoBlanksOnlyAfterASentenceEnd) {
    EXPECT_EQ("Done.  ", printed([] { msg_print("Done."); }));
    EXPECT_EQ("Why?  ", printed([] { msg_print("Why?"); }));
    EXPECT_EQ("Name: ", printed([] { msg_print("Name: "); }));
    EXPECT_EQ("Score 5", printed([] { msg_printf("Score %d", 5); }));
    EXPECT_EQ("said \"hi\"  ", printed([] { msg_print_buffer(TextBuffer("said \"hi\"")); }));
}

// A message continues on the prompt's line, and the next prompt moves to a new row because that
// line now holds text.
TEST_F(MessageTest, PromptIsWrittenOnceUntilTheNextMessage) {
    msg_prompt();
    msg_prompt();
    EXPECT_STREQ("> ", panel.line(0));
    EXPECT_EQ(0, panel.cursor_row());

    msg_print("You wait.");
    msg_prompt();
    EXPECT_STREQ("> You wait.  ", panel.line(0));
    EXPECT_STREQ("> ", panel.line(1));

    fresh_panel();
    // The line feed has already moved the cursor to row 1, so the prompt must not add an empty
    // row.
    msg_print("Line\n");
    msg_prompt();
    EXPECT_STREQ("Line", panel.line(0));
    EXPECT_STREQ("> ", panel.line(1));
}

TEST_F(MessageTest, MessagesGoToTheChosenPanel) {
    EXPECT_EQ(&panel, msg_panel());
    // Null selects the global panel; it does not switch messages off.
    msg_set_panel(nullptr);
    EXPECT_EQ(&g_msg_panel, msg_panel());
    g_msg_panel.clear();
    msg_print("Logged.");
    EXPECT_STREQ("", panel.line(0));
    EXPECT_STREQ("Logged.  ", g_msg_panel.line(0));
    g_msg_panel.clear();
}

TEST_F(MessageTest, AskReadsAnAnswerAndTheNextPromptIsShownAgain) {
    start_scripted_screen("yes\n");
    panel.set_position(0, 0);
    msg_prompt();
    char answer[31] = "stale";
    msg_ask("> ", answer, 30);
    EXPECT_STREQ("yes", answer);
    // The first "> " comes from msg_prompt() and the second from the question passed to msg_ask(),
    // followed by the typed answer.
    EXPECT_STREQ("> > yes", panel.line(0));
    EXPECT_EQ(1, panel.cursor_row());
    msg_prompt();
    EXPECT_STREQ("> ", panel.line(1));
}

}  // namespace
