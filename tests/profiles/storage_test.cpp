/*
 * Tests CStorage's reading, writing and read-modify-write of JSON documents under four conditions:
 * concurrent Modify calls, declined edits, writer failures, and a process killed in the middle of
 * a save. The fixture's storage writes through a CFaultyWriter, so any step of a save can be made
 * to fail and its renames inspected.
 */
#include "profiles/storage.h"

#include "profiles/json_file.h"
#include "profiles/json_value.h"
#include "profiles_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>
#include <vector>

namespace orvex {
namespace {

using test::CFaultyWriter;
using test::CTempDir;
using test::EFaultStep;

class StorageTest : public ::testing::Test {
  protected:
    // The data folder is made by hand because no seeding runs in these tests.
    StorageTest() {
        auto writer = std::make_unique<CFaultyWriter>();
        m_writer = writer.get();
        m_storage = std::make_unique<CStorage>(CStoragePaths(m_dir / "data", m_dir / "defaults"),
                                               std::move(writer));
        std::filesystem::create_directory(m_dir / "data");
    }

    std::filesystem::path Data(const char* name) const { return m_dir / "data" / name; }

    CTempDir m_dir;
    CFaultyWriter* m_writer = nullptr;
    std::unique_ptr<CStorage> m_storage;
};

// A Modify callback; returning true asks the storage to save the changed document. Since the
// counts start from an empty object, a missing key must read as 0 for the totals below to come out
// right.
bool Increment(Json::Value& document, const char* key) {
    const int count = ReadInt(document, key);
    WriteInt(document, key, count + 1);
    return true;
}

// Four threads each run 40 rounds of two Modify calls. If the read and write of different calls
// interleaved, increments would be lost. The expected totals are all = 4 × 40 = 160, and even =
// odd = 2 × 40 = 80.
TEST_F(StorageTest, ConcurrentModificationsLoseNoUpdate) {
    const auto path = Data("doc.json");
    ASSERT_TRUE(m_storage->Write(path, Json::Value(Json::objectValue)));
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    {
        // The jthreads join as this block ends, so every update is finished before the document is
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const char* key = (t % 2 == 0) ? "even" : "odd";
                for (int i = 0; i < kRounds; ++i) {
                    m_storage->Modify(path, [&](Json::Value& d) { return Increment(d, "all"); });
                    m_storage->Modify(path, [&](Json::Value& d) { return Increment(d, key); });
                }
            });
        }
    }
    const Json::Value document = m_storage->Read(path);
    EXPECT_EQ(ReadInt(document, "all"), kThreads * kRounds);
    EXPECT_EQ(ReadInt(document, "even"), kThreads / 2 * kRounds);
    EXPECT_EQ(ReadInt(document, "odd"), kThreads / 2 * kRounds);
}

// Unparsable content reaches the callback as a null value. Returning false must leave the bytes as
// they were and rename nothing.
TEST_F(StorageTest, DeclinedEditLeavesTheFileAlone) {
    const auto path = Data("doc.json");
    test::WriteRaw(path, "not json");
    bool sawNull = false;
    EXPECT_EQ(m_storage->Modify(path,
                                [&](Json::Value& d) {
                                    sawNull = d.isNull();
                                    return false;
                                }),
              EModifyResult::Unchanged);
    EXPECT_TRUE(sawNull);
    EXPECT_EQ(test::ReadRaw(path), "not json");
    EXPECT_TRUE(m_writer->Renamed().empty());
}

TEST_F(StorageTest, FailedWriteIsReportedAndTheOldDocumentStays) {
    const auto path = Data("doc.json");
    ASSERT_TRUE(m_storage->Write(path, test::TaggedDocument(2)));
    // The fault stays set, so the Modify and the plain Write that follow both fail at their write
    // step.
    m_writer->FailAt(EFaultStep::Write);
    EXPECT_EQ(m_storage->Modify(path, [](Json::Value& d) { return Increment(d, "n"); }),
              EModifyResult::WriteFailed);
    EXPECT_FALSE(m_storage->Write(path, Json::Value(1)));
    EXPECT_EQ(m_storage->Read(path), test::TaggedDocument(2));
    // A Modify on an empty path writes nothing and reports Unchanged.
    EXPECT_EQ(m_storage->Modify({}, [](Json::Value&) { return true; }), EModifyResult::Unchanged);
}

// A process killed at any moment of a save leaves either the old or the new document.
TEST(StorageCrashTest, KilledWriterNeverLeavesABrokenDocument) {
    CTempDir dir;
    const auto path = dir / "profile.json";
    // The second document adds 8000 bytes to each of nine elements, so saving it takes long enough
    // to be killed part-way through.
    Json::Value documents[2] = {test::TaggedDocument(9), test::TaggedDocument(9)};
    for (Json::ArrayIndex i = 0; i < 9; ++i) {
        documents[1]["Device"][i]["Payload"] = std::string(8000, 'a' + static_cast<char>(i));
    }
    ASSERT_EQ(wirtejsonFile(path, documents[0]), kJsonWriteOk);

    // Each round forks a child that saves the two documents in turn, without end, and sends a tick
    // on the pipe after every finished save. The writer's constructor flag alternates from round
    // to round.
    for (int round = 0; round < 30; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            CPosixFileWriter writer(round % 2 == 0);
            for (unsigned n = 0;; ++n) {
                wirtejsonFile(path, documents[n % 2], writer);
                const char tick = 1;
                if (::write(progress[1], &tick, 1) != 1) {
                    ::_exit(0);
                }
            }
        }
        ::close(progress[1]);
        // Let the child finish a few saves, then kill it in the middle of the next one.
        const int saves = round % 4;
        // Between 0 and 3 ticks are awaited, so the kill lands somewhere in the first to fourth
        // save.
        for (int i = 0; i < saves; ++i) {
            char tick = 0;
            ASSERT_EQ(::read(progress[0], &tick, 1), 1);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);

        // Whatever moment the kill hit, the file must still parse as one of the two documents.
        const Json::Value document = readjsonFile(path);
        ASSERT_TRUE(document == documents[0] || document == documents[1]) << "round " << round;
    }
    // Killed saves leave unfinished temporaries behind, and this call must clear every one.
    RemoveStaleTemporaryFiles(dir.Path());
    EXPECT_TRUE(test::Temporaries(dir.Path()).empty());
}

}  // namespace
}  // namespace orvex
