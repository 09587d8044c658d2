// The shipped help, shown in the message window as the game shows it, keeps
// to the four screens it has always filled.
#include <gtest/gtest.h>

#include <string>

#include "display/screen.h"
#include "display/text_panel.h"
#include "test_support.h"
#include "text/text_db.h"

namespace {

constexpr int HELP_SCREENS = 4;

TEST(ShippedHelp, FitsItsScreensAndListsEveryRuleKey) {
    text_load_file((std::string(BROOKVIGIL_SOURCE_DIR) + "/game/text.txt").c_str());
    // One key answers each "-- MORE --"; the keys left over count the pauses.
    const std::string answers(10, ' ');
    start_scripted_screen(answers);
    TextPanel window(g_msg_panel.width(), g_msg_panel.height());
    TextBuffer help = text_get("game::help");
    window.write(help);
    int pauses = static_cast<int>(answers.size());
    while (key_pending()) {
        key_get(false);
        --pauses;
    }
    EXPECT_LE(pauses + 1, HELP_SCREENS);
    for (const char* words : {" M ", " + ", " v ", "washes", "Mud", "corner", "halved"})
        EXPECT_NE(std::string(help.text()).find(words), std::string::npos) << words;
}

}  // namespace
