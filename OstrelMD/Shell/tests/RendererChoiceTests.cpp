#include <Shell/RendererChoice.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

class RendererChoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path()
            / ("renderer-choice-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void add(const std::string& name) { std::ofstream(m_folder / name) << ""; }

    std::filesystem::path m_folder;
};

TEST_F(RendererChoiceTest, DeviceNodesDecide)
{
    struct Case {
        std::vector<std::string> entries;
        bool device;
    };
    const std::vector<Case> cases {
        { {}, false },
        { { "by-path", "version" }, false },
        { { "card0" }, true },
        { { "by-path", "renderD128" }, true },
    };
    for (const auto& [entries, device] : cases) {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        for (const auto& entry : entries)
            add(entry);
        EXPECT_EQ(hasGraphicsDevice(m_folder), device) << testing::PrintToString(entries);
    }
}

TEST_F(RendererChoiceTest, NoDeviceFolderMeansNoDevice)
{
    EXPECT_FALSE(hasGraphicsDevice(m_folder / "missing"));
    EXPECT_EQ(softwareDrawing(nullptr, nullptr, m_folder / "missing").renderer, std::optional<std::string>("cairo"));
}

TEST_F(RendererChoiceTest, SoftwareDrawingOnlyWithoutDeviceAndWithoutTheUsersChoice)
{
    using Text = std::optional<std::string>;
    struct Case {
        const char* renderer;
        const char* displayFlags;
        SoftwareDrawing expected;
    };
    const std::vector<Case> withoutDevice {
        { nullptr, nullptr, { Text("cairo"), Text("gl-disable") } },
        // The user's flags stand; the renderer is still chosen.
        { nullptr, "misc", { Text("cairo"), std::nullopt } },
        { nullptr, "", { Text("cairo"), std::nullopt } },
        // A renderer the user named, even an empty name (the toolkit's own default), needs GL left on.
        { "gl", nullptr, {} },
        { "", nullptr, {} },
    };
    for (const auto& [renderer, displayFlags, expected] : withoutDevice) {
        auto drawing = softwareDrawing(renderer, displayFlags, m_folder);
        EXPECT_EQ(drawing.renderer, expected.renderer) << (renderer ? renderer : "(unset)");
        EXPECT_EQ(drawing.displayFlags, expected.displayFlags) << (displayFlags ? displayFlags : "(unset)");
    }
    add("renderD128");
    EXPECT_EQ(softwareDrawing(nullptr, nullptr, m_folder), SoftwareDrawing {});
}

}
