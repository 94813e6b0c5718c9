/*
 * Checks how log messages are formatted, recorded and written to standard error. Logger::format
 * fills printf-like placeholders and redacts values according to their privacy mark; the level
 * methods send the finished message on. A LogCapture records messages from its construction to the
 * end of its scope, whichever thread logs them, and several can be active at once. One test swaps
 * the standard error of the whole process for a file, so the order of its descriptor calls
 * matters.
 */
#include <PlatformKit/Logger.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

TEST(Logger, FormatsPlaceholdersInOrderWithPrivacy)
{
    struct Case {
        const char* format;
        std::vector<LogArgument> arguments;
        const char* expected;
    };
    // Without a mark, text is hidden and numbers are shown: %s gives <private> while %d gives 3. A
    // placeholder with no argument left becomes <missing>, and surplus arguments are dropped. An
    // unknown %k stays as written, but an unclosed brace swallows the rest of the format.
    const Case cases[] = {
        { "Store failed to open: %{public}s", { "disk I/O error" }, "Store failed to open: disk I/O error" },
        { "Opened %{private}s", { "/home/ana/diary.md" }, "Opened <private>" },
        { "Opened %s", { "/home/ana/diary.md" }, "Opened <private>" },
        { "Opened %@", { std::string("x") }, "Opened <private>" },
        { "Read %d of %{public}d bytes", { 3, 10 }, "Read 3 of 10 bytes" },
        { "Count %{private}d", { 7 }, "Count <private>" },
        { "%{public}s moved to %{public}s", { "a.md", "b.md" }, "a.md moved to b.md" },
        { "Took %.2f s (%ld, %lld, %u, %x)", { 1.5, -4, std::int64_t(1) << 40, 7u, 255 },
            "Took 1.50 s (-4, 1099511627776, 7, ff)" },
        { "Big %{public}u", { UINT64_MAX }, "Big 18446744073709551615" },
        { "100%% done", {}, "100% done" },
        { "Missing %{public}s and %d", { "one" }, "Missing one and <missing>" },
        { "Extra %{public}s", { "one", "two" }, "Extra one" },
        { "Number as text %{public}s, text as number %{public}d", { 42, "n/a" },
            "Number as text 42, text as number n/a" },
        { "Unknown %k and trailing %", { "x" }, "Unknown %k and trailing %" },
        { "Unclosed %{public", { "x" }, "Unclosed " },
        { "Spaced %{ public, uppercase }s", { "Yes" }, "Spaced Yes" },
        { "Flag %{public}d", { true }, "Flag 1" },
        { "Path %{public}s", { std::filesystem::path("/tmp/a b.md") }, "Path /tmp/a b.md" },
        // A format character inside a value is not read as a placeholder.
        { "Value %{public}s then %{public}d", { "%s%d%n", 5 }, "Value %s%d%n then 5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Logger::format(c.format, c.arguments), c.expected);
    }
}

TEST(Logger, CaptureSeesLevelsAndCategories)
{
    LogCapture capture;
    Logger(LogCategory::open).error("Could not open a file: %{public}s", "no permission");
    Logger(LogCategory::app).info("Skipped a file already in the group");
    Logger(LogCategory::save).fault("Save failed: %{public}s", std::string("disk full"));
    Logger(LogCategory::quicklook).debug("Rendered %d bytes", 12);

    auto entries = capture.entries();
    // Stops the test on a wrong count, because the indexing below needs all four entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].category, LogCategory::open);
    EXPECT_EQ(entries[0].message, "Could not open a file: no permission");
    EXPECT_EQ(entries[1].level, LogLevel::info);
    EXPECT_EQ(entries[1].category, LogCategory::app);
    EXPECT_EQ(entries[2].level, LogLevel::fault);
    EXPECT_EQ(entries[2].category, LogCategory::save);
    EXPECT_EQ(entries[3].level, LogLevel::debug);
    EXPECT_EQ(entries[3].message, "Rendered 12 bytes");
    // A part of a message is enough for a match: "disk full" is found in "Save failed: disk full".
    EXPECT_TRUE(capture.contains("disk full"));
    EXPECT_FALSE(capture.contains("elsewhere"));

    // The names stand in the order of the enumerators, since the loop casts 0 to 3 to LogCategory.
    // Reordering the enum means reordering this list.
    const char* names[] = { "app", "open", "save", "quicklook" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(logCategoryName(static_cast<LogCategory>(i)), names[i]);

    capture.clear();
    EXPECT_TRUE(capture.entries().empty());
}

TEST(Logger, CapturesAreIndependentAndEndWithTheirScope)
{
    Logger logger(LogCategory::app);
    LogCapture outer;
    logger.error("one");
    {
        // Both captures receive "two": the inner one does not take messages away from the outer
        // one, and its end leaves the outer one recording.
        LogCapture inner;
        logger.error("two");
        EXPECT_EQ(inner.messages(), std::vector<std::string>({ "two" }));
    }
    logger.error("three");
    EXPECT_EQ(outer.messages(), std::vector<std::string>({ "one", "two", "three" }));
}

TEST(Logger, LinesFromManyThreadsArriveWhole)
{
    LogCapture capture;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([t] {
            Logger logger(LogCategory::save);
            for (int i = 0; i < kLines; ++i)
                logger.error("thread %{public}d line %{public}d %{public}s", t, i, std::string(100, 'x'));
        });
    }
    // Captures come and go while others log.
    for (int i = 0; i < 50; ++i) {
        LogCapture transient;
        (void)transient.entries();
    }
    for (auto& thread : threads)
        thread.join();

    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
    // Holds the next line number expected from each thread. Threads may interleave, but one
    // thread's lines must count up from 0. With 8 * 200 = 1600 messages in total, no thread can
    // then have lost a line.
    std::vector<int> perThread(kThreads, 0);
    for (const auto& message : messages) {
        int thread = -1;
        int line = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "thread %d line %d", &thread, &line), 2) << message;
        ASSERT_EQ(line, perThread[thread]) << "lines of one thread out of order";
        ++perThread[thread];
        // The prefix contains no 'x', so the first one marks the start of the 100-character tail.
        // A message that was cut short or run together with another would have a different length.
        EXPECT_EQ(message.size(), message.find('x') + 100);
    }
}

TEST(Logger, ErrorsGoToStandardErrorRedacted)
{
    if (g_log_writer_is_journald(fileno(stderr)))
        GTEST_SKIP() << "stderr is the journal";
    TemporaryFolder folder;
    auto path = folder / "stderr.txt";
    // Keeps a second descriptor for the real standard error, so that it can be put back after the
    // redirected call.
    int saved = ::dup(STDERR_FILENO);
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the swap, so a failed open leaves standard error as it was.
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    // The line has to reach the descriptor before error() returns, because the next call restores
    // the real standard error.
    Logger(LogCategory::open).error("Could not open a file: %{public}s (%s)", "gone", "/home/ana/secret.md");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Comparing the whole file also shows that exactly one line was written, with the unmarked
    // path redacted.
    EXPECT_EQ(text.str(), "[org.ostrelmd.OstrelMD:open] error: Could not open a file: gone (<private>)\n");
}

TEST(Logger, APathThatIsNoTextIsLoggedAsText)
{
    LogCapture capture;
    // In UTF-8 the byte E9 opens a three-byte sequence, and the '.' after it cannot continue one,
    // so this path is not valid text although a file name may contain it.
    Logger(LogCategory::open).error("Could not open %{public}s", std::string("/home/ana/caf\xE9.md"));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    const auto& message = entries[0].message;
    EXPECT_TRUE(g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr)) << message;
    // Only the part before the bad byte is compared, which leaves open what the logger puts in its
    // place.
    EXPECT_TRUE(capture.contains("Could not open /home/ana/caf"));
}
