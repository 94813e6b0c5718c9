/*
 * Follows documents as they move to the writing desk and back, and checks the desk's strip timing,
 * settings, sound sample and fonts. The desk fixture opens real sessions on files in a temporary
 * folder, and its `run` helpers drive each asynchronous task to its end on a virtual clock. While
 * a document is at the desk, the table in `desks` can be what keeps its session alive; closing the
 * desk hands the text back to the pane, or ends the session if the pane has let go. The remaining
 * tests need no session and build their own small setup.
 */
#include "DocumentViewTestSupport.h"
#include "ReaderToolsTestSupport.h"

#include <DocumentView/DeskSettings.h>
#include <DocumentView/DeskStrip.h>
#include <DocumentView/WritingDesks.h>

#include <ProjectKit/FileLocation.h>

#include <fontconfig/fontconfig.h>

namespace ostrel {
namespace {

using namespace testing;

class WritingDeskTest : public ::testing::Test {
protected:
    // Writes the file and opens a session on it, returning once the opening has finished. Each
    // call gives the document a fresh random identifier.
    std::shared_ptr<EditorSession> open(const std::string& name, const std::string& text)
    {
        auto path = folder / name;
        std::ofstream(path) << text;
        FileLocation location;
        location.pointerID = Uuid::random();
        location.url = path;
        location.scopeURL = folder.path();
        location.displayName = name;
        EditorSession::Environment editing;
        editing.clock = &clock;
        editing.pool = &pool;
        editing.scopes = &scopes;
        editing.makeSourceEditor = [this](const std::string& text, EditorFont, double) {
            auto made = std::make_unique<FakeSourceEditor>(text);
            // The sessions own the editors; these are bare pointers that go stale when an editor
            // is destroyed.
            editors.push_back(made.get());
            return made;
        };
        std::shared_ptr<EditorSession> session;
        // The callback writes to a local variable by reference, so the task has to finish before
        // this function returns; the wait below sees to that.
        startDetached(EditorSession::open(location, EditorFont {}, 14, /*autosave=*/true, std::move(editing)),
            [&](Outcome<std::shared_ptr<EditorSession>> outcome) { session = outcome.value(); });
        EXPECT_TRUE(clock.runUntil([&] { return session != nullptr; }, 0s));
        return session;
    }
    // Runs a task to its end and hands back its value. The outcome sits in an optional because it
    // does not exist until the callback has run.
    template<class T>
    T run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(clock.runUntil([&] { return outcome.has_value(); }, 0s));
        return std::move(*outcome).value();
    }
    // Tasks without a value need their own overload, as there is nothing to return. It checks only
    // that the task ended and drops the outcome, so an error has to show in what the test checks
    // afterwards.
    void run(Task<void> task)
    {
        bool done = false;
        startDetached(std::move(task), [&](Outcome<void>) { done = true; });
        EXPECT_TRUE(clock.runUntil([&] { return done; }, 0s));
    }

    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 1 };
    ScopeManager scopes { 8, [](const fs::path&) { return true; }, [](const fs::path&) { } };
    std::vector<FakeSourceEditor*> editors;
    // Declared before `desks`, whose callback appends to it, so it is still there while `desks` is
    // destroyed.
    std::vector<Uuid> finished;
    WritingDesks desks { [this](const Uuid& pointer) { finished.push_back(pointer); } };
};

TEST_F(WritingDeskTest, ADocumentGoesToTheDeskOnceAndComesBackWithItsText)
{
    auto session = open("notes.md", "# Notes\n");
    int changes = 0;
    // Registering does not call the observer: the count is 1 after the first send, not 2.
    auto watch = desks.desks.observe([&](const WritingDesks::Table&) { ++changes; });
    EXPECT_TRUE(run(desks.sendToDesk(session)));
    EXPECT_TRUE(session->atDesk().get());
    ASSERT_NE(session->desk(), nullptr);
    // Kept to tell below whether a second send made another editor.
    auto* deskEditor = session->desk();
    EXPECT_EQ(desks.session(session->pointerID()), session.get());
    EXPECT_EQ(changes, 1);

    // Sending it again changes nothing and makes no second desk editor.
    EXPECT_TRUE(run(desks.sendToDesk(session)));
    EXPECT_EQ(session->desk(), deskEditor);
    EXPECT_EQ(changes, 1);

    // The text is put into the desk's editor alone; it reaches the pane's editor when the desk
    // closes.
    deskEditor->setText("# Notes\n\nTyped at the desk.\n", /*undoable=*/false);
    run(desks.closeDesk(session->pointerID()));
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(session->atDesk().get());
    EXPECT_EQ(session->desk(), nullptr);
    EXPECT_EQ(session->controller().text(), "# Notes\n\nTyped at the desk.\n");
    // The finished callback is for sessions that end with their desk, and this one goes back to
    // its pane.
    EXPECT_TRUE(finished.empty());

    // Closing a desk that is not there does nothing.
    run(desks.closeDesk(session->pointerID()));
    EXPECT_EQ(changes, 2);
    run(session->close());
}

// A session at the desk whose pane let go of it still follows its file when the library says it
// moved; one whose file stayed is not even looked up.
TEST_F(WritingDeskTest, SessionsAtTheDeskFollowTheirFilesMoves)
{
    auto moving = open("moving.md", "moving\n");
    auto staying = open("staying.md", "staying\n");
    EXPECT_TRUE(run(desks.sendToDesk(moving)));
    EXPECT_TRUE(run(desks.sendToDesk(staying)));
    // Marks the session as one the desk must end. The test still holds its own reference until the
    // reset further down.
    moving->closesWithDesk = true;
    // The cast holds because the desk's editor comes from the same factory as the pane's, which
    // makes only fakes.
    static_cast<FakeSourceEditor*>(moving->desk())->edit("typed at the desk\n");
    // The file is renamed behind the session's back, so the session still has the old path until
    // `followMoves` runs.
    const auto moved = folder / "renamed.md";
    fs::rename(folder / "moving.md", moved);

    std::vector<Uuid> resolved;
    // Takes two callbacks. The first gives the path now known for a document, and the second, a
    // task, resolves its full location. Both lambdas live until the end of this statement, and
    // `run` does not return before the task is done, so their references stay valid.
    run(desks.followMoves(
        [&](const Uuid& pointer) -> std::optional<std::string> {
            // The staying document gets back the path it already has, which is why it must not
            // appear in `resolved`.
            return pointer == moving->pointerID() ? moved.string() : (folder / "staying.md").string();
        },
        [&](Uuid pointer) -> Task<FileLocation> {
            resolved.push_back(pointer);
            FileLocation location;
            location.pointerID = pointer;
            location.url = moved;
            location.scopeURL = folder.path();
            co_return location;
        }));
    EXPECT_EQ(resolved, std::vector<Uuid> { moving->pointerID() });
    EXPECT_EQ(moving->url(), moved);
    EXPECT_EQ(staying->url(), folder / "staying.md");

    // The identifier is copied out because the session pointer is about to be emptied.
    const Uuid pointer = moving->pointerID();
    // After this the test holds no reference, so the session lives on only through the desk.
    moving.reset();
    run(desks.closeDesk(pointer));
    // Closing the desk wrote the typed text to the new path. The old path must stay absent, since
    // a write there would bring back the file that was moved.
    std::ifstream written(moved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "typed at the desk\n");
    EXPECT_FALSE(fs::exists(folder / "moving.md"));
    // This session was not marked to close with its desk, so it returns to its pane and has to be
    // closed separately.
    run(desks.closeDesk(staying->pointerID()));
    run(staying->close());
}

TEST_F(WritingDeskTest, ASessionThePaneLetGoOfEndsWithTheDesk)
{
    auto session = open("draft.md", "draft\n");
    EXPECT_TRUE(run(desks.sendToDesk(session)));
    // Set before the test drops its reference, so that closing the desk ends the session instead
    // of handing it back.
    session->closesWithDesk = true;
    const Uuid pointer = session->pointerID();
    std::weak_ptr<EditorSession> weak = session;
    session.reset();
    run(desks.closeDesk(pointer));
    // The callback gets the document's identifier exactly once.
    EXPECT_EQ(finished, (std::vector<Uuid> { pointer }));
    EXPECT_TRUE(desks.desks.get().empty());
}

TEST(DeskStripTest, TheStripHidesTwoAndAHalfSecondsAfterTheLastMovement)
{
    VirtualClock clock;
    DeskStrip strip(clock);
    strip.showStrip();
    // Stops one millisecond short of the limit, so the next single millisecond has to cross it.
    tick(clock, std::chrono::milliseconds(2499));
    EXPECT_TRUE(strip.shown.get());
    tick(clock, std::chrono::milliseconds(1));
    EXPECT_FALSE(strip.shown.get());

    strip.showStrip();
    // The strip is shown again after 2 seconds, which moves the hiding from 2.5 to 4.5 seconds. At
    // 4 seconds it is still there, and half a second later it is gone.
    tick(clock, std::chrono::seconds(2));
    strip.showStrip(); // a movement postpones the hiding
    tick(clock, std::chrono::seconds(2));
    EXPECT_TRUE(strip.shown.get());
    tick(clock, std::chrono::milliseconds(500));
    EXPECT_FALSE(strip.shown.get());
    // The desk's count has no thousands separator.
    EXPECT_EQ(deskWordCount(1204), "1204 words");
}

TEST(DeskSettingsTest, TheFadeSliderIsTheOppositeOfTheStoredOpacity)
{
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings(clock, folder / "settings.ini");
    // With nothing stored the opacity is 0.35, and the slider shows 0.9 minus that.
    EXPECT_DOUBLE_EQ(DeskSettings::fadeSliderValue(settings), 0.55);
    struct Case {
        double slider;
        double stored;
    };
    // Slider and opacity add up to 0.9, so 0.8 stores 0.1 and 0.1 stores 0.8. A slider value of
    // 2.0 is out of range and is held at the end that stores 0.1.
    for (const Case& item : { Case { 0.8, 0.1 }, Case { 0.1, 0.8 }, Case { 0.55, 0.35 }, Case { 2.0, 0.1 } }) {
        SCOPED_TRACE(item.slider);
        DeskSettings::setFadeSliderValue(settings, item.slider);
        EXPECT_DOUBLE_EQ(settings.doubleValue("editor.focusFade", 0), item.stored);
    }
    // Nothing has been stored for these settings yet, so full screen is on by default, while
    // sounds are off and the volume is 0.6.
    EXPECT_TRUE(DeskSettings::fullScreen(settings));
    settings.setBool("desk.fullScreen", false);
    EXPECT_FALSE(DeskSettings::fullScreen(settings));
    EXPECT_FALSE(DeskSettings::sounds(settings));
    EXPECT_DOUBLE_EQ(DeskSettings::volume(settings), 0.6);
}

TEST(DeskSettingsTest, TheSampleIgnoresTheSoundsSwitch)
{
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings(clock, folder / "settings.ini");
    for (const auto& [kind, names] : TypewriterSounds::resourceNames(TypewriterSounds::Set::crisp)) {
        for (const auto& name : names) {
            // The smallest valid wave: one mono sample.
            const unsigned char bytes[] = { 'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
                1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 0 };
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is copied below.
            std::ofstream(folder / (name + ".wav"), std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
            // The soft names are made by swapping the prefix: "typewriter-crisp-key-1" keeps
            // "-key-1" and becomes "typewriter-soft-key-1". The soft files are needed even though
            // crisp is chosen, because a player that finds no soft recording has no voices at all.
            std::filesystem::copy_file(folder / (name + ".wav"),
                folder / (std::string("typewriter-soft") + name.substr(std::string("typewriter-crisp").size()) + ".wav"),
                std::filesystem::copy_options::overwrite_existing);
        }
    }
    auto output = std::make_unique<RecordingKeySoundOutput>();
    auto* sink = output.get();
    TypewriterSounds player(folder.path(), std::move(output), settings);
    settings.setString("desk.soundSet", "crisp");
    settings.setDouble("desk.volume", 0.3);
    // The sounds switch is never set and is off by default, yet the sample plays, at the stored
    // volume.
    playKeySoundSample(player, settings);
    ASSERT_EQ(sink->played.size(), 1u);
    EXPECT_DOUBLE_EQ(sink->played[0].volume, 0.3);
}

TEST(DeskFontsTest, FoundFacesAreRegisteredForThisProcessAndMissingOnesSkipped)
{
    TemporaryFolder folder;
    // A folder without the expected font files gives an empty list.
    EXPECT_TRUE(registerDeskFonts({ folder.path() }).empty());

    // Any TrueType face serves to check the registration; the system has DejaVu.
    const std::filesystem::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // On a system without this font the rest of the test is skipped, not failed.
    if (!std::filesystem::exists(face))
        GTEST_SKIP() << "no TrueType face to register";
    std::filesystem::copy_file(face, folder / "CourierPrime-Regular.ttf");
    // The first folder does not exist and is passed over; the search goes on to the next.
    auto registered = registerDeskFonts({ folder / "elsewhere", folder.path() });
    EXPECT_EQ(registered, (std::vector<std::filesystem::path> { folder / "CourierPrime-Regular.ttf" }));

    // Only the fonts added by the application are listed, not the system's. The set belongs to
    // fontconfig's configuration and must not be freed here.
    FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    ASSERT_NE(fonts, nullptr);
    bool found = false;
    for (int index = 0; index < fonts->nfont; ++index) {
        FcChar8* file = nullptr;
        // The returned name points into the pattern, so it is compared at once and not freed.
        if (FcPatternGetString(fonts->fonts[index], FC_FILE, 0, &file) == FcResultMatch)
            found = found || std::string(reinterpret_cast<const char*>(file)) == (folder / "CourierPrime-Regular.ttf").string();
    }
    EXPECT_TRUE(found);
    // The faces stay registered for the life of a process; give fontconfig's memory back here so
    // the leak checker sees a clean exit.
    FcConfigAppFontClear(FcConfigGetCurrent());
    // Comes last because the font set read above does not outlive it.
    FcFini();
}

}
}
