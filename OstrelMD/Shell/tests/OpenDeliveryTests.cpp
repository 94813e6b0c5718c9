#include "OpenTestSupport.h"

#include <Shell/OpenDelivery.h>
#include <Shell/OpenHandler.h>
#include <Shell/WindowRegistry.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// A reader window as far as opening goes: its selection and its handler, registered while it
// lives. Further files ask the registry for windows of their own.
class FakeReaderWindow final : public SceneWindow {
public:
    FakeReaderWindow(WindowRegistry& registry, OpenLibrary& library, Settings& settings, std::optional<Uuid> value)
        : selection(value)
        , handler(library, settings,
              OpenHandler::Window { selection, [&registry](const Uuid& pointer) { registry.open(Scene::reader, pointer); },
                  [this] { ++panelsDropped; }, {}, [this] { ++keptOpen; } })
        , registration(registry.add(Scene::reader, value, *this))
    {
        changes = selection.observe([this](const auto& id) { registration.setValue(id); });
    }
    void present() override { ++presented; }
    void stayOpen() override { ++keptOpen; }

    Observable<std::optional<Uuid>> selection;
    OpenHandler handler;
    WindowRegistry::Registration registration;
    Subscription changes;
    int presented = 0;
    int panelsDropped = 0;
    // Times a close under way would have been called off.
    int keptOpen = 0;
};

struct DeliveryFixture : ::testing::Test {
    DeliveryFixture()
    {
        registry.setFactory(Scene::reader, [this](std::optional<Uuid> value) {
            windows.push_back(std::make_unique<FakeReaderWindow>(registry, library, settings.settings, value));
        });
    }

    SceneWindow* deliver(const std::vector<std::string>& uris)
    {
        return deliverOpenedFromOutside(registry, uris,
            [](SceneWindow& window) { return &static_cast<FakeReaderWindow&>(window).handler; });
    }
    std::string uri(const std::string& name) { return "file://" + (files / name).string(); }
    Uuid pointer(const std::string& name) { return library.pointers.at(files / name); }
    std::vector<std::optional<Uuid>> shown()
    {
        std::vector<std::optional<Uuid>> selections;
        for (const auto& window : windows)
            selections.push_back(window->selection.get());
        return selections;
    }

    TemporaryFolder files;
    TestSettings settings;
    FakeOpenLibrary library;
    WindowRegistry registry;
    std::vector<std::unique_ptr<FakeReaderWindow>> windows;
};

}

TEST_F(DeliveryFixture, WithNoWindowOpenANewOneTakesTheFirstFile)
{
    auto* target = deliver({ uri("a.md"), uri("b.md") });
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(target, windows[0].get());
    EXPECT_EQ(shown(), (std::vector<std::optional<Uuid>> { pointer("a.md"), pointer("b.md") }));
    EXPECT_TRUE(library.openedFromOutside);
    EXPECT_EQ(windows[0]->panelsDropped, 1);
    EXPECT_EQ(windows[1]->panelsDropped, 0) << "only the window that took the files";
}

TEST_F(DeliveryFixture, TheWindowActiveLastTakesThem)
{
    registry.open(Scene::reader);
    registry.open(Scene::reader);
    ASSERT_EQ(windows.size(), 2u);
    windows[1]->registration.activated();
    windows[0]->registration.activated();
    const int presentedBefore = windows[0]->presented;

    auto* target = deliver({ uri("a.md"), uri("b.md"), uri("c.md") });
    EXPECT_EQ(target, windows[0].get());
    EXPECT_EQ(windows[0]->presented, presentedBefore + 1) << "the window comes forward";
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(shown(), (std::vector<std::optional<Uuid>> { pointer("a.md"), std::nullopt, pointer("b.md"), pointer("c.md") }));

    // A file some window shows already brings that window forward instead of a second one.
    windows[1]->registration.activated();
    const int presentedC = windows[3]->presented;
    deliver({ uri("d.md"), uri("c.md") });
    EXPECT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[1]->selection.get(), pointer("d.md"));
    EXPECT_EQ(windows[3]->presented, presentedC + 1);
}

TEST_F(DeliveryFixture, NothingToDeliver)
{
    EXPECT_EQ(deliver({}), nullptr);
    EXPECT_TRUE(windows.empty()) << "no window is made for nothing";
    EXPECT_FALSE(library.openedFromOutside);

    registry.open(Scene::reader);
    EXPECT_EQ(deliverOpenedFromOutside(registry, std::vector<std::string> { uri("a.md") },
                  [](SceneWindow&) -> OpenHandler* { return nullptr; }),
        nullptr);
    EXPECT_TRUE(library.registered.empty());
}

// A window closing as it is asked to show a file stays open: the one that shows it, here or found
// by the registry, and the one the Add Folder sheet comes up in. One that only passes files on to
// windows of their own goes on closing.
TEST_F(DeliveryFixture, TheWindowThatShowsWhatWasAskedForStaysOpen)
{
    registry.open(Scene::reader);
    registry.open(Scene::reader);
    ASSERT_EQ(windows.size(), 2u);
    auto keptOpen = [this] {
        std::vector<int> counts;
        for (const auto& window : windows)
            counts.push_back(window->keptOpen);
        return counts;
    };
    windows[0]->registration.activated();
    deliver({ uri("a.md") });
    EXPECT_EQ(keptOpen(), (std::vector<int> { 1, 0 })) << "the window that shows it";
    deliver({ uri("a.md") });
    EXPECT_EQ(keptOpen(), (std::vector<int> { 2, 0 })) << "the window that shows it already";
    EXPECT_EQ(shown(), (std::vector<std::optional<Uuid>> { pointer("a.md"), std::nullopt }));

    // Shown by another window: that one is found and stays.
    windows[1]->registration.activated();
    deliver({ uri("b.md"), uri("a.md") });
    EXPECT_EQ(keptOpen(), (std::vector<int> { 3, 1 }));

    // A folder: the sheet comes up in the window that took it.
    const auto folder = files.path() / "notes";
    std::filesystem::create_directories(folder);
    deliver({ "file://" + folder.string() });
    EXPECT_EQ(keptOpen(), (std::vector<int> { 3, 2 }));

    // Each file in a window of its own: the window that passed them on is not kept.
    settings.settings.setBool("files.openInNewWindow", true);
    deliver({ uri("c.md") });
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(keptOpen(), (std::vector<int> { 3, 2, 0 }));
}
