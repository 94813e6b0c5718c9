#include <PlatformKit/OnDemandLibrary.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

using namespace ostrel;

namespace {

bool fixtureIsLoaded()
{
    void* library = ::dlopen(ON_DEMAND_FIXTURE, RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

bool waitUntilOpen(OnDemandLibrary& library)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!library.isOpen() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return library.isOpen();
}

using Answer = int (*)();

}

// Made before the program needs it, the library is not loaded until a function is asked for.
TEST(OnDemandLibrary, TheFirstFunctionAskedForLoadsTheLibraryAndCallsIt)
{
    // Nothing this program links brings the fixture in, and this is the first test to open it.
    ASSERT_FALSE(fixtureIsLoaded());
    OnDemandLibrary library { ON_DEMAND_FIXTURE };
    EXPECT_FALSE(library.isOpen());
    EXPECT_FALSE(fixtureIsLoaded());

    auto answer = reinterpret_cast<Answer>(library.symbol("ostrelOnDemandFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(library.isOpen());
    EXPECT_TRUE(fixtureIsLoaded());
    EXPECT_EQ(library.failure(), "");
}

TEST(OnDemandLibrary, SaysWhatIsMissing)
{
    struct Case {
        const char* soname;
        const char* symbol;
        bool opens;
        std::string failure;
    };
    const Case cases[] = {
        { "libostrel-no-such-library.so.0", "anything", false, "libostrel-no-such-library.so.0 could not be loaded (" },
        { ON_DEMAND_FIXTURE, "ostrelNoSuchFunction", true, std::string(ON_DEMAND_FIXTURE) + " lacks ostrelNoSuchFunction" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.soname);
        OnDemandLibrary library { item.soname };
        EXPECT_EQ(library.symbol(item.symbol), nullptr);
        EXPECT_EQ(library.isOpen(), item.opens);
        EXPECT_EQ(library.failure().substr(0, item.failure.size()), item.failure);
        // Asked again, the answer is the same, without a second attempt at opening.
        EXPECT_EQ(library.symbol(item.symbol), nullptr);
        EXPECT_EQ(library.failure().substr(0, item.failure.size()), item.failure);
    }
}

TEST(OnDemandLibrary, OpenedInTheBackgroundItIsReadyForItsFirstUse)
{
    OnDemandLibrary library { ON_DEMAND_FIXTURE };
    library.openInBackground();
    // Asking again while it opens, or once it is open, starts nothing more.
    library.openInBackground();
    ASSERT_TRUE(waitUntilOpen(library));
    library.openInBackground();
    auto answer = reinterpret_cast<Answer>(library.symbol("ostrelOnDemandFixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(OnDemandLibrary, AFunctionAskedForWhileItOpensInTheBackgroundWaitsForIt)
{
    for (int round = 0; round < 20; ++round) {
        OnDemandLibrary library { ON_DEMAND_FIXTURE };
        library.openInBackground();
        auto answer = reinterpret_cast<Answer>(library.symbol("ostrelOnDemandFixtureAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
    }
    // Gone while the opening may still run: the destructor waits for it.
    for (int round = 0; round < 20; ++round) {
        OnDemandLibrary library { ON_DEMAND_FIXTURE };
        library.openInBackground();
    }
}
