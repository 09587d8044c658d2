// The files beside the save: one temporary name per target, whatever a crash
// leaves is cleared at the next start, and damaged games are kept aside.
#include "persist/save_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "persist/checkpoint.h"
#include "persist/safe_file.h"
#include "persist/save_game.h"
#include "persist_files.h"
#include "world/level.h"

namespace {

using Names = std::vector<std::string>;

const std::string SAVE_TEMP = std::string(SAVE_FILE_NAME) + ".tmp";
const std::string CHECKPOINT_TEMP = std::string(CHECKPOINT_FILE_NAME) + ".tmp";

// Runs in the scratch folder, as the game runs in its saves folder.
class SaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char* here = getcwd(nullptr, 0);
        old_cwd_ = here;
        free(here);
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        g_father = nullptr;
    }

    // A whole saved game of a small level whose intro tells it apart.
    void write_game(const std::string& name, const char* intro) {
        Level level;
        level.resize(2, 2);
        level.intro_text = intro;
        level.add_creature(creature_new(CREATURE_YOU));
        ASSERT_TRUE(save_game_to(&level, name.c_str()));
        g_father = nullptr;
    }
    // Sets the file's modification time, seconds after an arbitrary start.
    void age(const std::string& name, int seconds) {
        timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
    std::string intro_of(const std::string& name) {
        bool damaged = false;
        Level* level = load_game_from(name.c_str(), &damaged);
        std::string intro = level ? level->intro_text.text() : "(none)";
        delete level;
        g_father = nullptr;
        return intro;
    }
    Names entries() const { return folder_.entries(); }

    TempFolder folder_;
    std::string old_cwd_;
};

TEST(SafeFileNameTest, TheTemporaryFilesOfATargetAreRecognised) {
    struct Case {
        const char* entry;
        bool temp;
    } const cases[] = {
        {"brookvigil.sav.tmp", true},     {"brookvigil.sav.a1B2c3", true},   {"brookvigil.sav.XXXXXX", true},
        {"brookvigil.sav", false},        {"brookvigil.sav.damaged", false}, {"brookvigil.sav.damaged.1", false},
        {"brookvigil.sav.a1B2c", false},  {"brookvigil.sav.a1B2c3d", false}, {"brookvigil.sav.a1-2c3", false},
        {"brookvigil.savXa1B2c3", false}, {"other.sav.tmp", false},          {"brookvigil.sav.tmp.tmp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_file_is_temp_of(c.entry, SAVE_FILE_NAME), c.temp) << c.entry;
}

// A writer killed in the middle of every save leaves one file, not one per save.
TEST_F(SaveFolderTest, WritersKilledMidSaveLeaveOneTemporaryFile) {
    for (int i = 0; i < 5; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeFile file;
            if (!safe_file_open(&file, SAVE_FILE_NAME)) _exit(1);
            std::fputs("half a game", file.stream);
            std::fflush(file.stream);
            _exit(0);  // never committed, as after kill -9
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(entries(), Names{SAVE_TEMP});
    EXPECT_EQ(save_folder_clean_up(), 1);
    EXPECT_EQ(entries(), Names{});
}

// Whatever stands in the temporary file's place is replaced, never written through.
TEST_F(SaveFolderTest, ALinkInTheTemporaryPlaceIsNotFollowed) {
    write_bytes("elsewhere", Bytes{'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink("elsewhere", SAVE_TEMP.c_str()), 0);
    write_game(SAVE_FILE_NAME, "saved");
    EXPECT_EQ(read_bytes("elsewhere"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(entries(), (Names{SAVE_FILE_NAME, "elsewhere"}));
    EXPECT_EQ(intro_of(SAVE_FILE_NAME), "saved");
}

TEST_F(SaveFolderTest, StartUpRemovesWhatEarlierCrashesLeftAndNothingElse) {
    write_game(SAVE_FILE_NAME, "saved");
    const Names leftovers = {SAVE_TEMP, CHECKPOINT_TEMP, "brookvigil.sav.a1B2c3", "brookvigil.sav.Qz09xy",
                             "brookvigil.checkpoint.k3k3k3"};
    const Names kept = {
        "brookvigil.lock", "brookvigil.sav.damaged", "brookvigil.sav.damaged.2", "brookvigil.checkpoint.declined",
        "notes.tmp",       "brookvigil.sav.bak"};
    for (const std::string& name : leftovers) write_bytes(name, Bytes(100, 'x'));
    for (const std::string& name : kept) write_bytes(name, Bytes(10, 'y'));
    // Leftovers of whole games too: a save present is what the player kept, and it wins.
    write_game("brookvigil.sav.Qz09xy", "never renamed");

    EXPECT_EQ(save_folder_clean_up(), static_cast<int>(leftovers.size()));
    Names expected = kept;
    expected.push_back(SAVE_FILE_NAME);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(intro_of(SAVE_FILE_NAME), "saved");
}

// Without a save, the newest whole leftover, when it is newer than the
// checkpoint, is the game's latest state: it becomes the checkpoint.
TEST_F(SaveFolderTest, TheNewestWholeLeftoverBecomesTheCheckpoint) {
    struct Case {
        const char* name;
        int checkpoint_age;  // -1: no checkpoint
        int whole_age;       // the whole leftover
        int broken_age;      // a half-written leftover
        const char* checkpoint_after;
    } const cases[] = {
        {"no checkpoint", -1, 10, 5, "leftover"},
        {"older checkpoint", 5, 10, 1, "leftover"},
        {"newer checkpoint", 20, 10, 1, "checkpoint"},
        {"a broken leftover newest", 5, 10, 30, "leftover"},
        {"only broken ones newer", 15, 10, 30, "checkpoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.checkpoint_age >= 0) {
            write_game(CHECKPOINT_FILE_NAME, "checkpoint");
            age(CHECKPOINT_FILE_NAME, c.checkpoint_age);
        }
        write_game("brookvigil.sav.a1B2c3", "leftover");
        age("brookvigil.sav.a1B2c3", c.whole_age);
        write_bytes(CHECKPOINT_TEMP, Bytes(40, 0));
        age(CHECKPOINT_TEMP, c.broken_age);

        save_folder_clean_up();
        EXPECT_EQ(entries(), Names{CHECKPOINT_FILE_NAME});
        EXPECT_EQ(intro_of(CHECKPOINT_FILE_NAME), c.checkpoint_after);
        std::remove(CHECKPOINT_FILE_NAME);
    }
}

TEST_F(SaveFolderTest, MovingAsideNumbersTheNameAndNeverReplacesAFile) {
    std::string moved;
    for (const char* expected : {"brookvigil.sav.damaged", "brookvigil.sav.damaged.1", "brookvigil.sav.damaged.2"}) {
        write_bytes(SAVE_FILE_NAME, Bytes{static_cast<unsigned char>(expected[std::strlen(expected) - 1])});
        ASSERT_TRUE(save_folder_move_aside(SAVE_FILE_NAME, "damaged", &moved));
        EXPECT_EQ(moved, expected);
    }
    EXPECT_EQ(read_bytes("brookvigil.sav.damaged"), Bytes{'d'});
    EXPECT_EQ(read_bytes("brookvigil.sav.damaged.1"), Bytes{'1'});
    EXPECT_EQ(read_bytes("brookvigil.sav.damaged.2"), Bytes{'2'});
    EXPECT_FALSE(save_folder_move_aside(SAVE_FILE_NAME, "damaged", &moved));  // nothing left to move
}

}  // namespace
