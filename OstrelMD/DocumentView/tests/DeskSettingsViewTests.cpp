/*
 * Checks that the focus and writing desk settings widgets keep in step with the stored settings,
 * using real GTK widgets in test windows. The settings file and short sound files live in a
 * temporary folder. The desk view gets a recording output in place of a real one, so the tests can
 * see which key sound was played, how loudly and how often.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/DeskSettingsView.h>

#include <PlatformKit/Settings.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <fstream>

namespace ostrel {
namespace {

using namespace testing;

class DeskSettingsViewTest : public ::testing::Test {
protected:
    DeskSettingsViewTest()
    {
        // One soft and one crisp key, told apart by their length.
        writeWave("typewriter-soft-key-1", 3);
        writeWave("typewriter-crisp-key-1", 5);
    }
    void writeWave(const std::string& name, unsigned char frames)
    {
        // The lengths go into the header as single bytes, so frames can be at most 109 (36 + 218 =
        // 254). Three frames give a size of 42 and 6 bytes of sound.
        const unsigned char size = static_cast<unsigned char>(36 + frames * 2);
        std::string bytes { 'R', 'I', 'F', 'F', char(size), 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
            0x40, 0x1F, 0, 0, char(0x80), 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', char(frames * 2), 0, 0, 0 };
        bytes.append(frames * 2u, '\1');
        std::ofstream(folder / (name + ".wav"), std::ios::binary) << bytes;
    }
    std::unique_ptr<WritingDeskSettingsView> makeDeskSettings()
    {
        return std::make_unique<WritingDeskSettingsView>(settings, folder.path(), [this] {
            auto output = std::make_unique<RecordingKeySoundOutput>();
            // The view owns the output; sink is a plain pointer for looking at it, null until the
            // view asks for an output and valid while the view keeps it.
            sink = output.get();
            return output;
        });
    }

    Toolkit toolkit;
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    RecordingKeySoundOutput* sink = nullptr;
};

TEST_F(DeskSettingsViewTest, TheFocusSliderStoresTheOppositeOpacity)
{
    FocusSettingsView focus(settings);
    ToolWindow window(focus.widget(), 480, 160);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(focus.slider()), 0.55);
    gtk_range_set_value(focus.slider(), 0.8);
    // Slider and stored value add up to 0.9: 0.8 stores 0.1, and 0.1 stores 0.8.
    EXPECT_DOUBLE_EQ(settings.doubleValue("editor.focusFade", 0), 0.1);
    gtk_range_set_value(focus.slider(), 0.1);
    EXPECT_DOUBLE_EQ(settings.doubleValue("editor.focusFade", 0), 0.8);
    ToolWindow::save(focus.widget(), "focus-settings");
}

TEST_F(DeskSettingsViewTest, SoundChoicesFollowTheSwitchAndPlayASample)
{
    auto desk = makeDeskSettings();
    ToolWindow window(desk->widget(), 520, 420);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(desk->openPicker())), 0u);
    EXPECT_FALSE(gtk_widget_get_sensitive(desk->setPicker()));
    // gtk_widget_is_sensitive also takes the parents into account, so this holds even if a widget
    // around the slider is the one switched off.
    EXPECT_FALSE(gtk_widget_is_sensitive(GTK_WIDGET(desk->volumeSlider())));

    gtk_switch_set_active(desk->soundsSwitch(), TRUE);
    EXPECT_TRUE(settings.boolValue("desk.sounds", false));
    EXPECT_TRUE(gtk_widget_get_sensitive(desk->setPicker()));
    EXPECT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(desk->volumeSlider())));

    // Choosing "Crisp" plays one crisp key at the chosen volume.
    adw_combo_row_set_selected(ADW_COMBO_ROW(desk->setPicker()), 1);
    EXPECT_EQ(settings.stringValue("desk.soundSet", ""), "crisp");
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(sink->played.size(), 1u);
    EXPECT_EQ(sink->played[0].frames, 5u);
    EXPECT_DOUBLE_EQ(sink->played[0].volume, 0.6);

    // Dragging plays nothing; letting go plays one key at the new volume.
    gtk_range_set_value(desk->volumeSlider(), 0.9);
    gtk_range_set_value(desk->volumeSlider(), 0.3);
    EXPECT_EQ(sink->played.size(), 1u);
    desk->volumeReleased();
    ASSERT_EQ(sink->played.size(), 2u);
    EXPECT_DOUBLE_EQ(sink->played[1].volume, 0.3);

    adw_combo_row_set_selected(ADW_COMBO_ROW(desk->openPicker()), 1);
    // The fallback is the opposite of the expected value, so a setting that was never written
    // would fail here.
    EXPECT_FALSE(settings.boolValue("desk.fullScreen", true));
    ToolWindow::save(desk->widget(), "desk-settings");
}

}
}
