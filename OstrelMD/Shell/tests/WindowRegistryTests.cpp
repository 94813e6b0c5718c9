/*
 * Exercises the window registry with fake windows, so no toolkit is involved. Opening a scene runs
 * its factory, the new window registers itself with the registry, and the fixture keeps it alive;
 * destroying it takes it out of the registry again. The tests cover which requests reuse a window,
 * which make a new one, and which reader receives outside events. The last two do without the
 * fixture and look at a registry with no factories and at the scene table.
 */
#include <Shell/WindowRegistry.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace ostrel;

namespace {

// Windows made by the registry's factories, as the views would make them.
class FakeWindow final : public SceneWindow {
public:
    FakeWindow(WindowRegistry& registry, Scene scene, std::optional<Uuid> value)
        : registration(registry.add(scene, value, *this))
    {
    }
    void present() override { ++presented; }

    int presented = 0;
    // Declared last, so presented is already 0 when the constructor hands the window to the
    // registry, and the registration ends before the rest of the window is destroyed.
    WindowRegistry::Registration registration;
};

struct RegistryFixture : ::testing::Test {
    RegistryFixture()
    {
        for (const auto& info : allScenes()) {
            // The scene is copied into the factory, which outlives the loop's reference to the
            // table entry.
            registry.setFactory(info.scene, [this, scene = info.scene](std::optional<Uuid> value) {
                made.push_back(std::make_unique<FakeWindow>(registry, scene, value));
            });
        }
    }

    WindowRegistry registry;
    // Owns the windows. Being declared after registry, it is destroyed first, so registrations end
    // while the registry still exists.
    std::vector<std::unique_ptr<FakeWindow>> made;
};

}

TEST_F(RegistryFixture, ASingleWindowExistsOnceAndComesForwardWhenAskedAgain)
{
    for (Scene scene : { Scene::about, Scene::acknowledgements, Scene::whatsNew, Scene::support, Scene::help, Scene::settings }) {
        SCOPED_TRACE(static_cast<int>(scene));
        auto* first = registry.open(scene);
        // The value differs from the first request, which had none, yet a single window is matched
        // by its scene alone.
        auto* second = registry.open(scene, Uuid::random());
        EXPECT_EQ(first, second);
        EXPECT_EQ(registry.count(scene), 1u);
        EXPECT_EQ(static_cast<FakeWindow*>(first)->presented, 2) << "made and shown, then brought forward";
    }
}

TEST_F(RegistryFixture, AClosedSingleWindowIsMadeAgain)
{
    registry.open(Scene::help);
    // Destroying the window ends its registration, and that alone tells the registry it has
    // closed.
    made.clear();
    EXPECT_EQ(registry.count(Scene::help), 0u);
    EXPECT_NE(registry.open(Scene::help), nullptr);
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(RegistryFixture, ADeskWindowExistsOncePerPointerAndNeedsOne)
{
    auto a = Uuid::random();
    auto b = Uuid::random();
    auto* deskA = registry.open(Scene::writingDesk, a);
    EXPECT_EQ(registry.open(Scene::writingDesk, a), deskA);
    EXPECT_NE(registry.open(Scene::writingDesk, b), deskA);
    // Without a value the request is refused: nothing is made, so the count below stays at the two
    // windows for a and b.
    EXPECT_EQ(registry.open(Scene::writingDesk), nullptr);
    EXPECT_EQ(registry.count(Scene::writingDesk), 2u);
}

TEST_F(RegistryFixture, EmptyReaderWindowsAreMadeOnEveryRequestAndDocumentsFoundByTheirCurrentValue)
{
    auto* first = registry.open(Scene::reader);
    auto* second = registry.open(Scene::reader);
    EXPECT_NE(first, second);

    auto document = Uuid::random();
    // The window was opened empty and takes on the document later. Lookup goes by the value held
    // now, not the one it was made with.
    static_cast<FakeWindow*>(second)->registration.setValue(document);
    EXPECT_EQ(registry.open(Scene::reader, document), second);
    EXPECT_EQ(registry.count(Scene::reader), 2u);

    static_cast<FakeWindow*>(second)->registration.setValue(std::nullopt);
    auto* third = registry.open(Scene::reader, document);
    EXPECT_NE(third, second) << "a window that moved on no longer shows the document";
    EXPECT_EQ(registry.count(Scene::reader), 3u);
}

TEST_F(RegistryFixture, OutsideEventsGoToTheLastActiveReaderWindowNeverToAnotherKind)
{
    auto* about = registry.open(Scene::about);
    auto* target = registry.outsideEventTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, about) << "with only the About window open, a reader window is made";
    EXPECT_EQ(registry.count(Scene::reader), 1u);

    auto* newer = registry.open(Scene::reader);
    EXPECT_EQ(registry.outsideEventTarget(), newer) << "the newest window is the active one";
    // The older reader becomes active, then the About and desk windows after it. Those two must
    // not displace it, so events go back to target, and the count of 2 shows that no further
    // reader was made.
    static_cast<FakeWindow*>(target)->registration.activated();
    static_cast<FakeWindow*>(about)->registration.activated();
    static_cast<FakeWindow*>(registry.open(Scene::writingDesk, Uuid::random()))->registration.activated();
    EXPECT_EQ(registry.outsideEventTarget(), target);
    EXPECT_EQ(registry.count(Scene::reader), 2u);
}

TEST(WindowRegistry, WithoutAFactoryNothingOpensAndRegistrationsOutliveTheRegistry)
{
    // Held by pointer so that the registry can be destroyed before the registration it gave out.
    auto registry = std::make_unique<WindowRegistry>();
    EXPECT_EQ(registry->open(Scene::about), nullptr);
    EXPECT_EQ(registry->outsideEventTarget(), nullptr);

    struct Quiet : SceneWindow {
        void present() override { }
    } window;
    auto registration = registry->add(Scene::about, Uuid::random(), window);
    // A lookup without a value still finds this window, though it was registered with a random
    // one.
    EXPECT_EQ(registry->find(Scene::about), &window);
    registry.reset();
    // Both calls arrive after the registry has gone and must have no effect. The registration's
    // own destructor also runs later than the registry's.
    registration.setValue(std::nullopt);
    registration.activated();
}

TEST(Scene, IdentifiersNameOneSceneEachAndOnlyTheReaderTakesOutsideEvents)
{
    int outside = 0;
    for (const auto& info : allScenes()) {
        if (info.takesOutsideEvents)
            ++outside;
        // A scene without an identifier can't be looked up by one, so it is left out of the round
        // trip. If two scenes shared an identifier, the lookup would return one scene for both and
        // the check would fail for the other.
        if (info.identifier.empty())
            continue;
        EXPECT_EQ(sceneForIdentifier(info.identifier), info.scene);
    }
    EXPECT_EQ(outside, 1);
    EXPECT_TRUE(sceneInfo(Scene::reader).takesOutsideEvents);
    EXPECT_EQ(sceneForIdentifier(""), std::nullopt) << "the settings window has no identifier";
    EXPECT_EQ(sceneForIdentifier("Reader"), std::nullopt);
    // The order of the table carries meaning: the reader has to stay its first entry.
    EXPECT_EQ(allScenes().front().scene, Scene::reader) << "the window opened at start";
}
