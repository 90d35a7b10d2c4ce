/*
 * Tests that saves to one database file leave it whole when they overlap, in threads or processes,
 * or are killed midway. Each save gives all its records one count, its generation, so the count
 * found in a file tells which save wrote it and a mix of two saves would show. The first tests
 * hold the temporary file or its folder by hand and expect a save to be refused without changing
 * anything. The later ones let real saves race, and kill a saver at random moments.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cache/Database.hpp"
#include "cache/DatabaseLock.hpp"
#include "cache/database/DatabaseFixture.hpp"
#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Caches {
namespace {

using Testing::Entries;
using Testing::ReadBytes;
using Testing::TempFolder;
using Testing::UniformRecords;
using Testing::WriteBytes;
using ::testing::HasSubstr;

constexpr std::size_t Keys = 300;

// The one count that every record of a whole database carries.
uint64_t GenerationOf(const std::string& path) {
    const auto table = LoadDatabase(path);
    EXPECT_EQ(table.Size(), Keys) << path;
    // The size check above has already failed by now. Returning here avoids reading the first
    // entry of an empty table, and 0 is a generation that no test saves.
    if (table.Empty()) return 0;
    const uint64_t generation = table.begin()->second->Counter;
    EXPECT_EQ(Entries(table), UniformRecords(Keys, generation)) << path;
    return generation;
}

// A helper process that saves generation after generation and reports each saved one on fd.
pid_t StartSaver(const std::string& db, uint64_t first, int reportFd) {
    const pid_t child = Testing::Fork();
    // The parent returns here, also when the fork failed. The child never returns to the test: it
    // leaves through _exit or by a signal.
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (uint64_t generation = first;; ++generation) {
        if (!WriteDatabase(db, UniformRecords(Keys, generation))) ::_exit(2);
        // Reported only once the save has returned, so a number in the pipe stands for a finished
        // save. Eight bytes are written to a pipe in one piece, so a kill cannot leave half a
        // number.
        if (reportFd >= 0 && ::write(reportFd, &generation, sizeof generation) != sizeof generation) ::_exit(3);
    }
}

// Saves generation 9, which differs from the fixture's 1, and returns what the save printed.
// Standard output can be captured only once at a time, so the caller must not be capturing
// already.
std::string SaveAndCapture(const std::string& db, bool expected) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(WriteDatabase(db, UniformRecords(Keys, 9)), expected);
    return ::testing::internal::GetCapturedStdout();
}

class DatabaseOverlapTest : public ::testing::Test {
protected:
    TempFolder Folder;
    std::string Db = Folder / "database.vddb";
    std::string Tmp = Folder / "tmp";

    void SetUp() override {
        ASSERT_TRUE(WriteDatabase(Db, UniformRecords(Keys, 1)));
        // Known text in place of a half-written database, so that emptying or replacing the file
        // would show.
        WriteBytes(Tmp, "the file of the save under way");
    }

    void ExpectUntouched() {
        EXPECT_EQ(ReadBytes(Tmp), "the file of the save under way");
        EXPECT_EQ(GenerationOf(Db), 1u);
        // A save that replaces a database keeps the old one as .bak, so none may exist after a
        // refused save.
        EXPECT_FALSE(std::filesystem::exists(Db + ".bak"));
    }
};

TEST_F(DatabaseOverlapTest, ASaveWhileThisProcessHoldsTheTemporaryFileFails) {
    // Held until the end of the test, so the save below finds the name taken within its own
    // process.
    const InProcessClaim other(Tmp);
    ASSERT_TRUE(other.Held());
    const std::string printed = SaveAndCapture(Db, false);
    EXPECT_THAT(printed, HasSubstr("is in use by another save"));
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    ExpectUntouched();
}

// The other process holds a plain file, or a second name of the database that its save has
// just made (the first save's move where the file system cannot rename without replacing).
TEST_F(DatabaseOverlapTest, ASaveWhileAnotherProcessHoldsTheTemporaryFileFails) {
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "a second name of the database" : "a plain file");
        if (hardLink) {
            std::filesystem::remove(Tmp);
            // Both names now lead to the same file, so a save that emptied Tmp would empty the
            // database too.
            std::filesystem::create_hard_link(Db, Tmp);
        }
        const std::string held = ReadBytes(Tmp);
        const std::string database = ReadBytes(Db);
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = Testing::Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child opens the file itself, because a flock lock belongs to the open file and a
            // descriptor inherited through the fork would share it with the parent.
            const int fd = ::open(Tmp.c_str(), O_RDWR);
            char byte = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        // Blocks until the child has tried for the lock, so the save below is sure to meet it.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'y');
        const std::string printed = SaveAndCapture(Db, false);
        EXPECT_THAT(printed, HasSubstr("is in use by another save"));
        EXPECT_EQ(ReadBytes(Tmp), held);
        EXPECT_EQ(ReadBytes(Db), database);
        // Two links mean that neither name was removed or pointed at another file.
        EXPECT_EQ(std::filesystem::hard_link_count(Tmp), hardLink ? 2u : 1u);
        EXPECT_FALSE(std::filesystem::exists(Db + ".bak"));

        (void)!::write(release[1], "x", 1);
        // The child must be gone before the next pass or the final save, since its lock lasts
        // until its descriptor is closed.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    }
    // The last pass left Tmp as a second name of the database, so this save must also get rid of
    // that name without harming the old contents, which become the backup.
    EXPECT_EQ(SaveAndCapture(Db, true), "") << "the lock ends with its holder";
    EXPECT_EQ(GenerationOf(Db + ".bak"), 1u);
}

// Another process is clearing a link away from the temporary file's name (it holds the
// folder's lock for that): a second save must not clear it too, or it could remove the file
// that the first one makes next.
TEST_F(DatabaseOverlapTest, ASaveWhileAnotherProcessClearsTheTemporaryNameFails) {
    const std::string notes = Folder / "notes.txt";
    WriteBytes(notes, "the user's notes");
    std::filesystem::remove(Tmp);
    std::filesystem::create_symlink(notes, Tmp);
    // The lock goes on the folder, because opening Tmp would follow the link and reach the notes.
    const Platform::UniqueFd folder(::open(Folder.Path.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(folder.Get(), LOCK_EX | LOCK_NB), 0);
    const std::string printed = SaveAndCapture(Db, false);
    EXPECT_THAT(printed, HasSubstr("is in use by another save"));
    EXPECT_TRUE(std::filesystem::is_symlink(Tmp));
    EXPECT_EQ(ReadBytes(notes), "the user's notes");
    EXPECT_EQ(GenerationOf(Db), 1u);

    ::flock(folder.Get(), LOCK_UN);
    // With the folder free again, the save must replace the link itself and not write through it
    // into the notes.
    EXPECT_EQ(SaveAndCapture(Db, true), "");
    EXPECT_EQ(ReadBytes(notes), "the user's notes");
    EXPECT_EQ(GenerationOf(Db + ".bak"), 1u);
}

// A save that opened "./tmp" just before another moved it into place must not empty the
// file, which is now the database.
TEST_F(DatabaseOverlapTest, AFileMovedIntoPlaceBeforeItIsLockedIsLeftAlone) {
    const std::string database = ReadBytes(Db);
    for (const bool newFileAtTheName : {false, true}) {
        SCOPED_TRACE(newFileAtTheName);
        ASSERT_EQ(std::filesystem::copy_file(Db, Tmp, std::filesystem::copy_options::overwrite_existing), true);
        // The descriptor stays with the file, not with the name: after the rename below it refers
        // to the database, while Tmp names nothing or, in the second pass, a different file.
        const Platform::UniqueFd late(::open(Tmp.c_str(), O_RDWR));
        std::filesystem::rename(Tmp, Db);
        if (newFileAtTheName) WriteBytes(Tmp, "a newer save's file");
        EXPECT_THROW(LockAndEmpty(late.Get(), Tmp), std::runtime_error);
        EXPECT_EQ(ReadBytes(Db), database);
    }
    // The second pass left a file at this name. Here descriptor and name agree, so the file may be
    // locked and emptied.
    const Platform::UniqueFd current(::open(Tmp.c_str(), O_RDWR));
    EXPECT_TRUE(LockAndEmpty(current.Get(), Tmp));
    EXPECT_EQ(ReadBytes(Tmp), "");
}

TEST(DatabaseOverlap, SavesOnManyThreadsEitherSucceedOrFailCleanly) {
    TempFolder folder;
    const std::string db = folder / "database.vddb";
    constexpr int Threads = 8;
    constexpr int SavesEach = 25;
    std::latch start(Threads);
    std::atomic<int> failures{0};
    std::atomic<int> successes{0};
    ::testing::internal::CaptureStdout();
    {
        // The threads join at the end of this block, so all output and both counters are complete
        // before they are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&] {
                const auto records = UniformRecords(Keys, 5);
                // Each thread has its records ready before it waits, so the saves start together
                // and are likely to overlap.
                start.arrive_and_wait();
                for (int i = 0; i < SavesEach; ++i) (WriteDatabase(db, records) ? successes : failures)++;
            });
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_GE(successes.load(), 1);
    // Successful saves print nothing and failed ones print one line, so the lines match the
    // failures among the 200 saves.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), failures.load());
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) EXPECT_THAT(line, HasSubstr("is in use by another save"));
    EXPECT_EQ(GenerationOf(db), 5u);
}

// Two processes that save at once: whatever one does, the other never damages its file, and
// a reader always finds a whole database.
TEST(DatabaseOverlap, SavesFromTwoProcessesNeverDamageTheDatabase) {
    TempFolder folder;
    const std::string db = folder / "database.vddb";
    ASSERT_TRUE(WriteDatabase(db, UniformRecords(Keys, 1)));
    ::testing::internal::CaptureStdout();
    // The capture starts before the forks, so the messages of both children end up in the same
    // captured text.
    auto saver = [&](uint64_t first) {
        const pid_t child = Testing::Fork();
        if (child != 0) return child;
        // The result is ignored, since a save may lose to the other process. The generations that
        // reach the file can therefore have gaps.
        for (uint64_t g = first; g < first + 200; ++g) WriteDatabase(db, UniformRecords(Keys, g));
        ::_exit(0);
    };
    const pid_t first = saver(1000);
    const pid_t second = saver(2000);
    int running = 2;
    int reads = 0;
    while (running > 0) {
        uint64_t g = GenerationOf(db);
        EXPECT_TRUE(g == 1 || (g >= 1000 && g < 1200) || (g >= 2000 && g < 2200)) << g;
        ++reads;
        for (pid_t child : {first, second}) {
            int status = 0;
            // WNOHANG lets the reading go on while the children work. For a child already
            // collected waitpid returns -1, so it is not counted twice.
            if (::waitpid(child, &status, WNOHANG) == child) {
                --running;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
        }
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) EXPECT_THAT(line, HasSubstr("is in use by another save"));
    const uint64_t last = GenerationOf(db);
    // Generation 1 is no longer accepted: at least one of the 400 saves must have gone through.
    EXPECT_TRUE((last >= 1000 && last < 1200) || (last >= 2000 && last < 2200)) << last;
    EXPECT_GT(reads, 0);
}

// A saver killed at any moment leaves the previous or the new database, never anything else.
TEST(DatabaseCrash, KilledSavesLeaveTheOldOrTheNewDatabase) {
    TempFolder folder;
    const std::string db = folder / "database.vddb";
    ASSERT_TRUE(WriteDatabase(db, UniformRecords(Keys, 1)));

    // Kill moments are spread over a few saves, whatever this machine's speed.
    const auto before = std::chrono::steady_clock::now();
    for (uint64_t g = 2; g < 12; ++g) ASSERT_TRUE(WriteDatabase(db, UniformRecords(Keys, g)));
    const auto oneSave = (std::chrono::steady_clock::now() - before) / 10;

    // The fixed seed repeats the same sequence of delays, each between none and four average saves
    // long.
    std::mt19937 random(20261221);
    uint64_t generation = GenerationOf(db);
    int progressed = 0;
    constexpr int Kills = 240;
    for (int kill = 0; kill < Kills && !HasFatalFailure(); ++kill) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = StartSaver(db, generation + 1, report[1]);
        ASSERT_GE(child, 0);
        ::close(report[1]);
        // With the parent's copy of the write end closed, the draining loop below meets the end of
        // the pipe once the child is dead. Until a report arrives, the last known generation
        // counts as reported.
        uint64_t reported = generation;
        if (kill % 10 == 9) {
            // Now and then, after a save is known done, so that later saves are hit too.
            ASSERT_EQ(::read(report[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
        }
        // The kill moment, not a wait for anything.
        std::this_thread::sleep_for(oneSave * std::uniform_real_distribution<double>(0.0, 4.0)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed with " << WEXITSTATUS(status);
        // Reads the reports still in the pipe and keeps the last one.
        for (uint64_t g; ::read(report[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g);) reported = g;
        ::close(report[0]);

        const uint64_t found = GenerationOf(db);
        // The kill may fall after a save is in place but before its report. If 41 was reported
        // last, the file may hold 41 or 42.
        ASSERT_TRUE(found == reported || found == reported + 1)
            << "kill " << kill << ": found " << found << ", last reported " << reported;
        if (std::filesystem::exists(db + ".bak")) {
            EXPECT_LE(GenerationOf(db + ".bak"), found);
        }
        progressed += found > generation;
        generation = found;
    }
    // The 24 rounds that wait for a report each advance by at least one generation, so 24 is the
    // least to expect.
    EXPECT_GE(progressed, Kills / 10);
}

}  // namespace
}  // namespace Valdrome::Caches
