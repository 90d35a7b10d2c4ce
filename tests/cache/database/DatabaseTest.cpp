/*
 * Checks how the record database, a gzip-compressed JSON object on disk, is loaded, saved and
 * backed up, working on real files in temporary folders. A fixture names the database and its
 * backup, can put raw JSON in place without the writer, and checks a save's answer together with
 * what it printed. Tests compare file bytes, decompressed text or reloaded records, depending on
 * how exact the result must be. Backups are checked by reading the database before a save and
 * finding the same bytes under the .bak name after it. Later tests block the temporary file's
 * name, watch the folder through inotify, and limit file size in a forked child.
 */
#include "cache/Database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cache/DatabaseFile.hpp"
#include "cache/DatabaseGzip.hpp"
#include "cache/DatabaseLock.hpp"
#include "cache/DatabaseReplace.hpp"
#include "cache/database/DatabaseFixture.hpp"
#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Caches {
namespace {

using Testing::Entries;
using Testing::FileExists;
using Testing::ReadBytes;
using Testing::TempFolder;
using Testing::UniformRecords;
using Testing::WriteBytes;
using ::testing::HasSubstr;

// GoogleTest builds a new fixture object for each test, so no test sees the database, backup or
// leftovers of another.
class DatabaseTest : public ::testing::Test {
protected:
    // The order of these three members matters: Db is built from Folder and Bak from Db, and
    // members are initialised in the order they are declared.
    TempFolder Folder;
    std::string Db = Folder / "database.vddb";
    std::string Bak = Db + ".bak";

    // Goes around WriteDatabase, so a test can store text that the writer would not produce, and
    // no backup is made on the way.
    void WriteJson(const std::string& json) { WriteBytes(Db, GzipCompress(json)); }
    // Gives the text as stored, without parsing it, so escapes, member order and date forms can be
    // compared literally.
    std::string SavedJson() { return GzipDecompress(ReadBytes(Db)); }

    // Saves and gives what was printed.
    std::string Save(std::span<const RecordEntry> records, bool expected) {
        ::testing::internal::CaptureStdout();
        const bool saved = WriteDatabase(Db, records);
        // The capture ends before the check below, because GoogleTest reports failures on standard
        // output and the report would otherwise land in the captured text.
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved, expected) << printed;
        return printed;
    }
};

TEST_F(DatabaseTest, NoFileGivesAnEmptyTableAndTheFirstSaveMakesNoBackup) {
    EXPECT_TRUE(LoadDatabase(Db).Empty());
    const auto records = UniformRecords(3, 1);
    EXPECT_EQ(Save(records, true), "");
    EXPECT_FALSE(FileExists(Bak));
    // The temporary file "tmp" lies in the database's own folder and must be gone once a save has
    // succeeded.
    EXPECT_FALSE(FileExists(Folder / "tmp"));
    EXPECT_EQ(Entries(LoadDatabase(Db)), records);
}

TEST_F(DatabaseTest, EachSaveKeepsThePreviousFileAsBackup) {
    Save(UniformRecords(2, 1), true);
    const std::string first = ReadBytes(Db);
    Save(UniformRecords(2, 2), true);
    const std::string second = ReadBytes(Db);
    // The backup is compared byte for byte, so it must be the earlier file itself in content, not
    // the same records written anew.
    EXPECT_EQ(ReadBytes(Bak), first);
    Save(UniformRecords(2, 3), true);
    EXPECT_EQ(ReadBytes(Bak), second) << "an older backup is overwritten";
    EXPECT_EQ(Entries(LoadDatabase(Db)), UniformRecords(2, 3));
    EXPECT_FALSE(FileExists(Folder / "tmp"));
    EXPECT_FALSE(FileExists(Folder / "tmp.bak"));
}

// A file holding the JSON value null counts as an existing database without records. Loading gives
// an empty table as for a missing file, but the first save still has a previous file to keep.
TEST_F(DatabaseTest, ANullDatabaseLoadsEmptyAndIsKeptAsBackupByTheFirstSave) {
    WriteJson("null");
    const std::string nullFile = ReadBytes(Db);
    EXPECT_TRUE(LoadDatabase(Db).Empty());
    Save(UniformRecords(1, 1), true);
    EXPECT_EQ(ReadBytes(Bak), nullFile);
}

// The compressed bytes are compared, so this pins the compression as well as the JSON.
// 18446744073709551615 is the largest 64-bit counter, and the fraction .1200000 must come back as
// .12.
TEST_F(DatabaseTest, WritesTheFileExactly) {
    WriteJson(R"({"Tool::1.2::windows":{"Counter":18446744073709551615,"LastAccess":"2024-02-29T23:59:59.1200000+00:00"},)"
              R"("Tool::::":{"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}})");
    const auto table = LoadDatabase(Db);
    Save(Entries(table), true);
    const std::string json =
        R"({"Tool::1.2::windows":{"Counter":18446744073709551615,"LastAccess":"2024-02-29T23:59:59.12+00:00"},)"
        R"("Tool::::":{"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}})";
    EXPECT_EQ(ReadBytes(Db), GzipCompress(json));
}

// Each text is loaded, saved again, and compared with what the save wrote.
TEST_F(DatabaseTest, LoadsRecordsAndWritesThemBackInTheirForms) {
    // Name labels a failure, In is the JSON put on disk, and Out is the JSON expected after one
    // load and one save. Where a record lacks a member, Out shows the default: counter 0 or the
    // date 0001-01-01.
    const struct {
        const char* Name;
        std::string In;
        std::string Out;
    } cases[] = {
        {"empty object", "{}", "{}"},
        {"fraction trimmed", R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00.1200000+00:00"}})",
         R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00.12+00:00"}})"},
        {"whole seconds without fraction", R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00.0000000+00:00"}})",
         R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00+00:00"}})"},
        {"seven digits", R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00.1234567+00:00"}})",
         R"({"a":{"Counter":1,"LastAccess":"2020-01-01T12:00:00.1234567+00:00"}})"},
        {"largest counter", R"({"a":{"Counter":18446744073709551615,"LastAccess":"0001-01-01T00:00:00+00:00"}})",
         R"({"a":{"Counter":18446744073709551615,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"only Counter", R"({"a":{"Counter":7}})", R"({"a":{"Counter":7,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"record {}", R"({"a":{}})", R"({"a":{"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"unknown member dropped", R"({"a":{"Note":{"x":[1,"y"]},"Counter":2,"counter":9}})",
         R"({"a":{"Counter":2,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"later member wins", R"({"a":{"Counter":1,"Counter":3}})",
         R"({"a":{"Counter":3,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"duplicate key: later record at the first position", R"({"a":{"Counter":1},"b":{"Counter":2},"a":{"Counter":3}})",
         R"({"a":{"Counter":3,"LastAccess":"0001-01-01T00:00:00+00:00"},"b":{"Counter":2,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"null record dropped", R"({"a":null,"b":{"Counter":2}})",
         R"({"b":{"Counter":2,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"non-ASCII and HTML-significant keys escaped", "{\"Caf\\u00E9\\u0026\\u003C::1.0::\":{\"Counter\":1}}",
         R"({"Caf\u00E9\u0026\u003C::1.0::":{"Counter":1,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"raw UTF-8 key escaped on write", "{\"Caf\xC3\xA9::::\":{\"Counter\":1}}",
         R"({"Caf\u00E9::::":{"Counter":1,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
        {"lone surrogates in skipped members", R"({"A::::":{"Counter":1,"Note":"\uD800 x"},"B::::":{"X":["\uDC00"]}})",
         R"({"A::::":{"Counter":1,"LastAccess":"0001-01-01T00:00:00+00:00"},)"
         R"("B::::":{"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with a new file at Db. The backup of the case before remains and is
        // replaced by the save.
        std::filesystem::remove(Db);
        WriteJson(c.In);
        const auto table = LoadDatabase(Db);
        Save(Entries(table), true);
        EXPECT_EQ(SavedJson(), c.Out);
    }
}

TEST_F(DatabaseTest, ANonAsciiKeyReadsBackToTheSameKey) {
    const std::string key = "Caf\xC3\xA9 \xF0\x9F\x93\xA6::1.0::x";
    std::vector<RecordEntry> records{{key, {5, DateTimeOffset{UnixEpochTicks, 0}}}};
    Save(records, true);
    EXPECT_THAT(SavedJson(), HasSubstr("\\u00E9"));
    EXPECT_EQ(Entries(LoadDatabase(Db)), records);
}

TEST_F(DatabaseTest, CountsAndOrderSurviveARestart) {
    auto records = UniformRecords(1000, 0);
    // Each record gets a different count, from 0 to 999 * 7919 = 7911081, so a mixed-up pair of
    // records cannot pass unnoticed.
    for (std::size_t i = 0; i < records.size(); ++i) records[i].second.Counter = i * 7919;
    // Exchanging the ends breaks the order in which the records were generated. A table that
    // sorted its entries that way would fail the comparison.
    std::swap(records[0], records[999]);
    Save(records, true);
    const auto table = LoadDatabase(Db);
    EXPECT_EQ(Entries(table), records);
    Save(Entries(table), true);
    // The second save turned the first save's file into the backup, so equal bytes mean that both
    // saves wrote the same thing.
    EXPECT_EQ(ReadBytes(Db), ReadBytes(Bak)) << "a save with no changes writes the same file";
}

TEST_F(DatabaseTest, TheLastTrailerBytesMayBeMissing) {
    WriteJson(R"({"a":{"Counter":4}})");
    const std::string gz = ReadBytes(Db);
    // A gzip stream ends in eight bytes, the CRC-32 and the length of the content. Without them
    // the load still succeeds, whereas eight wrong bytes there fail it, as the next test shows.
    WriteBytes(Db, gz.substr(0, gz.size() - 8));
    EXPECT_EQ(LoadDatabase(Db).Find("a")->get()->Counter, 4u);
}

// For each content the load must throw a runtime_error that names the file, and leave the bytes on
// disk untouched. Null is accepted for the whole database or a whole record, but not for a member
// of a record.
TEST_F(DatabaseTest, AFileThatDoesNotReadFailsTheLoadAndStaysAsItWas) {
    // Serves two cases: cut in half, and with its eight trailer bytes replaced. The counter limit
    // is tested one above the largest value, at 18446744073709551616.
    const std::string whole = GzipCompress(R"({"a":{"Counter":4,"LastAccess":"2020-01-01T00:00:00+00:00"}})");
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"empty file", ""},
        {"plain JSON", R"({"a":{"Counter":4}})"},
        {"gzip array", GzipCompress(R"([{"Counter":4}])")},
        {"gzip text", GzipCompress(R"("a")")},
        {"a JSON text cut short", whole.substr(0, whole.size() / 2)},
        {"wrong check value", whole.substr(0, whole.size() - 8) + std::string(8, '\0')},
        {"Counter as a string", GzipCompress(R"({"a":{"Counter":"5"}})")},
        {"Counter as 5.0", GzipCompress(R"({"a":{"Counter":5.0}})")},
        {"Counter negative", GzipCompress(R"({"a":{"Counter":-1}})")},
        {"Counter too large", GzipCompress(R"({"a":{"Counter":18446744073709551616}})")},
        {"Counter null", GzipCompress(R"({"a":{"Counter":null}})")},
        {"LastAccess null", GzipCompress(R"({"a":{"LastAccess":null}})")},
        {"LastAccess not a date", GzipCompress(R"({"a":{"LastAccess":"yesterday"}})")},
        {"record of the wrong type", GzipCompress(R"({"a":[]})")},
        {"trailing comma", GzipCompress(R"({"a":{"Counter":1},})")},
        {"a key with a lone surrogate", GzipCompress(R"({"\uD800::::":{"Counter":1}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(Db, c.Bytes);
        try {
            // A try block is used because the message is checked too. An exception of another type
            // leaves the test body and is reported by GoogleTest as a failure.
            LoadDatabase(Db);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(Db));
        }
        EXPECT_EQ(ReadBytes(Db), c.Bytes);
    }
}

TEST_F(DatabaseTest, AFolderAsDatabaseFailsTheLoad) {
    std::filesystem::create_directory(Db);
    EXPECT_THROW(LoadDatabase(Db), std::runtime_error);
}

TEST_F(DatabaseTest, AFailedSaveAnswersFalsePrintsOneLineAndChangesNothing) {
    const std::string missing = Folder / "no-such-folder/database.vddb";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteDatabase(missing, UniformRecords(1, 1)));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr("std::system_error: Cannot create"));
    EXPECT_THAT(printed, HasSubstr(missing));
    // One newline in total, and that at the very end, means that the failure is told in exactly
    // one complete line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_EQ(printed.back(), '\n');

    // A folder in the database's place cannot be replaced or kept as a backup.
    Save(UniformRecords(1, 1), true);
    // Real database bytes serve as the backup beside the folder, so a backup that was replaced or
    // removed by the failed save shows in the comparison below.
    const std::string oldBackup = ReadBytes(Db);
    const std::string folderDb = Folder / "folder.vddb";
    std::filesystem::create_directory(folderDb);
    WriteBytes(folderDb + ".bak", oldBackup);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteDatabase(folderDb, UniformRecords(1, 2)));
    EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::is_directory(folderDb));
    EXPECT_EQ(ReadBytes(folderDb + ".bak"), oldBackup);
    // The copy must not be parked under another name either when the save gives up.
    EXPECT_FALSE(FileExists(Folder / "tmp.bak"));
}

TEST_F(DatabaseTest, AStaleTemporaryFileIsEmptiedByTheNextSave) {
    // Much longer than the small database written next. Without emptying the file first, a tail of
    // x bytes would remain after the gzip data.
    WriteBytes(Folder / "tmp", std::string(100'000, 'x'));
    Save(UniformRecords(1, 1), true);
    // The second save moves the first result to the backup, so both files written after the stale
    // one are loaded and checked.
    Save(UniformRecords(1, 2), true);
    EXPECT_EQ(Entries(LoadDatabase(Db)), UniformRecords(1, 2));
    EXPECT_EQ(Entries(LoadDatabase(Bak)), UniformRecords(1, 1));
}

// The number of names of the file at path; 0 when it cannot be told.
std::uintmax_t LinkCount(const std::string& path) {
    std::error_code error;
    const auto count = std::filesystem::hard_link_count(path, error);
    // On failure the library call gives the largest uintmax_t value. It is turned into 0, so a
    // failed query can never pass for the single link that the tests expect.
    return error ? 0 : count;
}

// Whatever stands at the temporary file's name, the save writes only a file of its own: never
// through a link into the database or another file, never into a pipe.
TEST(DatabaseTemporaryName, WhatIsNotASingleFileOfTheSaveIsMadeAnew) {
    const struct {
        const char* Name;
        // Puts the obstacle at tmp. The lambdas capture nothing, which is what lets them convert
        // to this plain function pointer; whatever they need comes in as a path.
        void (*Make)(const std::string& tmp, const std::string& db, const std::string& notes);
        bool Saved;
    } cases[] = {
        {"hard link to the database", [](auto& tmp, auto& db, auto&) { std::filesystem::create_hard_link(db, tmp); },
         true},
        {"symbolic link to another file",
         [](auto& tmp, auto&, auto& notes) { std::filesystem::create_symlink(notes, tmp); }, true},
        {"symbolic link to the database", [](auto& tmp, auto& db, auto&) { std::filesystem::create_symlink(db, tmp); },
         true},
        {"dangling symbolic link",
         [](auto& tmp, auto&, auto& notes) { std::filesystem::create_symlink(notes + ".gone", tmp); }, true},
        {"FIFO", [](auto& tmp, auto&, auto&) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0666), 0); }, true},
        // Not ours to remove: the save fails and leaves it, its content included.
        {"folder",
         [](auto& tmp, auto&, auto&) {
             std::filesystem::create_directory(tmp);
             // The file inside shows afterwards whether the failed save removed anything below the
             // folder.
             WriteBytes(tmp + "/inside", "kept");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case keeps one obstacle from meeting the next.
        TempFolder folder;
        const std::string db = folder / "database.vddb";
        const std::string tmp = folder / "tmp";
        const std::string notes = folder / "notes.txt";
        ASSERT_TRUE(WriteDatabase(db, UniformRecords(2, 1)));
        // Two saves give a database and a backup with different contents. A successful third save
        // must move the second content to the backup; a failed one must leave both as they are.
        ASSERT_TRUE(WriteDatabase(db, UniformRecords(2, 2)));
        const std::string previous = ReadBytes(db);
        const std::string backup = ReadBytes(db + ".bak");
        // Target of one symbolic link. Opening tmp for writing through that link would overwrite
        // this text.
        WriteBytes(notes, "the user's notes");
        c.Make(tmp, db, notes);

        ::testing::internal::CaptureStdout();
        const bool saved = WriteDatabase(db, UniformRecords(2, 3));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(saved, c.Saved) << printed;
        EXPECT_EQ(ReadBytes(notes), "the user's notes");
        EXPECT_FALSE(std::filesystem::is_symlink(db));
        // A count of 2 would mean that the database still shares its file with the backup or with
        // tmp, and a write to one would change the other.
        EXPECT_EQ(LinkCount(db), 1u);
        if (c.Saved) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(ReadBytes(db), FormatDatabase(UniformRecords(2, 3)));
            EXPECT_EQ(ReadBytes(db + ".bak"), previous);
            EXPECT_EQ(LinkCount(db + ".bak"), 1u);
            // The link itself is examined, not its target. Following it would report a dangling
            // link left at tmp as nothing there.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
        } else {
            EXPECT_THAT(printed, HasSubstr("Cannot remove"));
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
            EXPECT_EQ(ReadBytes(db), previous);
            EXPECT_EQ(ReadBytes(db + ".bak"), backup);
            EXPECT_EQ(ReadBytes(tmp + "/inside"), "kept");
        }
    }
}

TEST_F(DatabaseTest, NamesBesideTheSavesOwnAreLeftAlone) {
    const std::string other = Folder / "tmp.bak";
    for (const bool isFolder : {false, true}) {
        SCOPED_TRACE(isFolder ? "a folder tmp.bak" : "a file tmp.bak");
        // Clears the plain file of the first round, since the second round needs a folder under
        // the same name.
        std::filesystem::remove_all(other);
        if (isFolder) std::filesystem::create_directory(other);
        const std::string inside = isFolder ? other + "/inside" : other;
        WriteBytes(inside, "not the save's");
        Save(UniformRecords(1, 1), true);
        const std::string first = ReadBytes(Db);
        Save(UniformRecords(1, 2), true);
        EXPECT_EQ(ReadBytes(Bak), first);
        EXPECT_EQ(ReadBytes(inside), "not the save's");
    }
}

// Every name in the folder that the action creates, changes, opens or removes, as the kernel
// reports it.
std::set<std::string> NamesTouched(const std::filesystem::path& folder, const std::function<void()>& action) {
    // Non-blocking, so that reading ends with an error once the queue is empty; a blocking read
    // would wait for events that never come.
    const Platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    EXPECT_TRUE(watch);
    EXPECT_GE(::inotify_add_watch(watch.Get(), folder.c_str(), IN_ALL_EVENTS), 0);
    // The watch must exist before the action runs. The kernel queues the events meanwhile, and
    // they are read after the action has returned.
    action();
    std::set<std::string> names;
    // Aligned for inotify_event because the bytes are read in place through a pointer of that
    // type.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch.Get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events about the watched folder itself carry no name and have length 0, so they are
            // left out.
            if (event->len > 0) names.insert(event->name);
            // The length covers the name with its padding. For "tmp" the kernel pads to 16 bytes,
            // so with the 16-byte header the next event starts 32 bytes further on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}

TEST_F(DatabaseTest, SavesUseNoNameButTheTemporaryFileTheDatabaseAndItsBackup) {
    WriteBytes(Folder / "tmp", "stale");
    const auto names = NamesTouched(Folder.Path, [&] {
        // Three saves pass through the three situations: no database yet, a database without a
        // backup, and both present. The stale file above adds a leftover to the first.
        for (uint64_t counter = 1; counter <= 3; ++counter) Save(UniformRecords(2, counter), true);
    });
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("tmp", "database.vddb", "database.vddb.bak"));
}

TEST_F(DatabaseTest, ADiskThatCannotTakeTheFileFailsTheSaveAndKeepsBothFiles) {
    Save(UniformRecords(2, 1), true);
    Save(UniformRecords(2, 2), true);
    const std::string db = ReadBytes(Db);
    const std::string bak = ReadBytes(Bak);
    // Records that do not compress, far beyond the size limit of the saving process.
    std::vector<RecordEntry> big;
    // The fixed seed repeats the same records on each run.
    std::mt19937_64 random(1);
    // Key and counter each carry 64 random bits, so 2000 records hold about 32000 bytes of
    // randomness. Even ideal compression stays above the 16384 bytes allowed below.
    for (int i = 0; i < 2000; ++i) big.emplace_back(std::to_string(random()), DataClasses::DownloadRecord{random(), {}});

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The size limit and the ignored signal apply to a whole process, so the save runs in a child
    // and the test process keeps its own settings.
    const pid_t child = Testing::Fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs none of the fixture's destructors or GoogleTest's
    // reporting. _exit does not flush stdio buffers either, so the message must already be out
    // when WriteDatabase returns.
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteDatabase(Db, big) ? 0 : 1);
    }
    ::close(out[1]);
    std::string printed;
    char buffer[512];
    // Reading stops when the last write end closes at the child's exit, which is why the parent
    // has closed its own. It comes before waitpid so that a full pipe cannot hold up the child.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child turns the answer into its exit status: 0 for true, 1 for false.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the save answered true";
    EXPECT_THAT(printed, HasSubstr("Cannot write"));
    EXPECT_EQ(ReadBytes(Db), db);
    EXPECT_EQ(ReadBytes(Bak), bak);
    EXPECT_EQ(Entries(LoadDatabase(Db)), UniformRecords(2, 2));
}

// Where the file system refuses hard links, the previous database reaches the backup's name
// as a copy made through the temporary file, and the new one is written after it. The new one
// is the longer, so that a copy over it that is not cut to length shows.
TEST_F(DatabaseTest, WithoutHardLinksTheBackupIsACopyMadeThroughTheTemporaryFile) {
    Save(UniformRecords(2, 1), true);
    Save(UniformRecords(2, 2), true);
    const std::string previous = ReadBytes(Db);
    const std::string bytes = FormatDatabase(UniformRecords(300, 3));
    const auto names = NamesTouched(Folder.Path, [&] {
        TemporaryFileClaim claim(Folder / "tmp");
        // The replacement starts with the new database already standing in the temporary file.
        WriteWholeFile(claim.Fd(), bytes, claim.Path());
        // The bytes are handed over again because the temporary file is first reused for the
        // backup copy, which takes the place of what was written to it above.
        ReplaceThroughCopy(claim, bytes, Db, Bak);
    });
    EXPECT_EQ(ReadBytes(Db), bytes);
    EXPECT_EQ(ReadBytes(Bak), previous);
    EXPECT_EQ(std::filesystem::hard_link_count(Db), 1u);
    EXPECT_FALSE(FileExists(Folder / "tmp"));
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("tmp", "database.vddb", "database.vddb.bak"));
}

}  // namespace
}  // namespace Valdrome::Caches
