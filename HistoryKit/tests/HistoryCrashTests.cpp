#include "HistoryTestSupport.h"

#include <HistoryKit/HistoryStore.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel {
namespace {

// Starts the crash child on `folder` and returns its pid and the read end of its output.
std::pair<pid_t, FILE*> startChild(const std::filesystem::path& folder, std::uint64_t seed)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return { -1, nullptr };
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::string seedText = std::to_string(seed);
        execl(HISTORY_CRASH_CHILD, HISTORY_CRASH_CHILD, folder.c_str(), seedText.c_str(), nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    return { child, fdopen(pipeEnds[0], "r") };
}

TEST(HistoryCrash, KillingTheRecorderAtRandomPointsLeavesAConsistentStore)
{
    testing::TemporaryFolder temporary;
    auto folder = temporary.path() / "History";
    std::mt19937_64 random(20261216);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto [child, output] = startChild(folder, random());
        ASSERT_GT(child, 0);
        ASSERT_TRUE(output);
        // Let it get a random number of operations done, then kill it somewhere inside the next.
        auto steps = random() % 12;
        char line[64];
        bool started = false;
        for (std::uint64_t seen = 0; seen <= steps && fgets(line, sizeof line, output); ++seen)
            started = true;
        ASSERT_TRUE(started) << "the child never became ready";
        std::uniform_int_distribution<int> delay(0, 3000);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        fclose(output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";

        // Half-written temporary files and blobs without their record may stay behind; nothing
        // else may be wrong.
        ASSERT_EQ(testing::historyProblems(folder, /*allowTemporaries=*/true), std::vector<std::string>());
        // Opening the store removes those leftovers, and only those. (Each child's opening does the
        // same; a few rounds are enough to look at the result.)
        if (round % 4 == 3) {
            { HistoryStore reopened(folder); }
            ASSERT_EQ(testing::leftovers(folder), std::vector<std::string>());
        }
    }
    // The store opens again and goes on recording after all that.
    HistoryStore store(folder);
    EXPECT_TRUE(store.record("after the crashes", Uuid::random(), VersionSource::opened, "a.md", "/a.md", Date()));
    EXPECT_EQ(testing::historyProblems(folder), std::vector<std::string>());
    EXPECT_EQ(testing::leftovers(folder), std::vector<std::string>());
}

}
}
