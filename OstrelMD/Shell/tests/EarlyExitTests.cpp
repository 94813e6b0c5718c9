#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

struct EarlyExit {
    std::vector<std::string> arguments;
    int status;
};

// What a sanitizer or the crypto library's failure writes when a thread still works as the
// process exits.
bool reportsAFault(const std::string& errors)
{
    for (const char* mark : { "Sanitizer", "runtime error:", "PlatformKit:" }) {
        if (errors.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

}

// The program's own runs that end before any window: the help texts exit while the arguments are
// read, an unknown option right after. A thread left running at either raced the exit's teardown
// in about a third of runs, so each is run several times.
TEST(EarlyExitTest, RunsThatEndBeforeAnyWindowExitCleanly)
{
    TemporaryFolder home;
    // Nothing of the person's own session: a home of its own and no session bus to hand over to.
    ScopedEnvironment homeFolder("HOME", home.path());
    ScopedEnvironment data("XDG_DATA_HOME", home / "data");
    ScopedEnvironment config("XDG_CONFIG_HOME", home / "config");
    ScopedEnvironment cache("XDG_CACHE_HOME", home / "cache");
    ScopedEnvironment state("XDG_STATE_HOME", home / "state");
    ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnvironment sanitizer("ASAN_OPTIONS", "detect_leaks=0");

    const std::vector<EarlyExit> exits {
        { { "--help" }, 0 },
        { { "-h" }, 0 },
        { { "--help-all" }, 0 },
        { { "--help-gapplication" }, 0 },
        { { "--no-such-option" }, 1 },
    };
    constexpr int kRuns = 8;
    for (const auto& exit : exits) {
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::string> arguments { OSTREL_PROGRAM_PATH };
            arguments.insert(arguments.end(), exit.arguments.begin(), exit.arguments.end());
            auto result = runProgram(home.path(), arguments);
            SCOPED_TRACE(exit.arguments.front() + ", run " + std::to_string(run + 1));
            ASSERT_EQ(result.status, exit.status) << result.errors;
            ASSERT_FALSE(reportsAFault(result.errors)) << result.errors;
        }
    }
}
