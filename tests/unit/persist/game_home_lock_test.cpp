// One game per game home: the lock is refused to a second process while the
// first lives, and comes free however the first one ends.
#include "persist/game_home_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "persist_files.h"

namespace {

// What game_home_lock answers in a process of its own, as a second game would
// be: the copy of the parent's lock file it inherits is closed first (closing it
// does not release the parent's lock).
LockResult lock_in_child(const std::string& path) {
    pid_t child = fork();
    if (child == 0) {
        game_home_unlock();
        _exit(game_home_lock(path.c_str()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<LockResult>(WEXITSTATUS(status));
}

class GameHomeLockTest : public ::testing::Test {
protected:
    void TearDown() override { game_home_unlock(); }
    TempFolder folder;
    std::string path = folder.file(LOCK_FILE_NAME);
};

TEST_F(GameHomeLockTest, ASecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    EXPECT_EQ(lock_in_child(path), LOCK_TAKEN);  // ended, so its lock went with it
    ASSERT_EQ(game_home_lock(path.c_str()), LOCK_TAKEN);
    EXPECT_EQ(game_home_lock(path.c_str()), LOCK_TAKEN);  // held already
    EXPECT_EQ(lock_in_child(path), LOCK_REFUSED);
    game_home_unlock();
    EXPECT_EQ(lock_in_child(path), LOCK_TAKEN);
}

TEST_F(GameHomeLockTest, AProcessKilledWhileHoldingTheLockLeavesNoStaleLock) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        char taken = game_home_lock(path.c_str()) == LOCK_TAKEN ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(game_home_lock(path.c_str()), LOCK_REFUSED);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(game_home_lock(path.c_str()), LOCK_TAKEN);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(GameHomeLockTest, AFolderWithoutALockFileThatTakesNoFilesIsNoLock) {
    EXPECT_EQ(game_home_lock(folder.file("gone/brookvigil.lock").c_str()), LOCK_UNAVAILABLE);
}

}  // namespace
