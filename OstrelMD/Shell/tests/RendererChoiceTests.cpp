/*
 * Checks that software drawing is chosen only when a folder of device nodes holds no graphics
 * device, and that a renderer or display flags the user has set are left alone. Each check runs
 * against a temporary folder filled with empty files, so the graphics hardware of the test machine
 * has no say in the result.
 */
#include <Shell/RendererChoice.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

TEST(RendererChoice, DeviceNodesDecide)
{
    struct Case {
        std::vector<std::string> entries;
        bool device;
    };
    // Only names count, since the files are empty. A by-path entry ending in card doesn't make a
    // device by itself; card0 or renderD128 at the top level does.
    const std::vector<Case> cases {
        { {}, false },
        { { "by-path/pci-0000:00:02.0-card", "version" }, false },
        { { "card0" }, true },
        { { "by-path/pci-0000:00:02.0-render", "renderD128" }, true },
    };
    for (const auto& [entries, device] : cases) {
        // A new folder for each case keeps the entries of one case from deciding the next.
        ostrel::testing::TemporaryFolder folder;
        for (const auto& entry : entries)
            folder.write(entry, "");
        EXPECT_EQ(hasGraphicsDevice(folder.path()), device) << ::testing::PrintToString(entries);
    }
    ostrel::testing::TemporaryFolder folder;
    EXPECT_FALSE(hasGraphicsDevice(folder / "missing"));
}

TEST(RendererChoice, SoftwareDrawingOnlyWithoutDeviceAndWithoutTheUsersChoice)
{
    using Text = std::optional<std::string>;
    struct Case {
        const char* renderer;
        const char* displayFlags;
        SoftwareDrawing expected;
    };
    // An unset field in the expected result means there is nothing to set for that variable.
    const std::vector<Case> withoutDevice {
        { nullptr, nullptr, { Text("cairo"), Text("gl-disable") } },
        // The user's flags stand; the renderer is still chosen.
        { nullptr, "misc", { Text("cairo"), std::nullopt } },
        { nullptr, "", { Text("cairo"), std::nullopt } },
        // A renderer the user named, even an empty name (the toolkit's own default), needs GL left on.
        { "gl", nullptr, {} },
        { "", nullptr, {} },
    };
    ostrel::testing::TemporaryFolder devices;
    for (const auto& [renderer, displayFlags, expected] : withoutDevice) {
        auto drawing = softwareDrawing(renderer, displayFlags, devices.path());
        EXPECT_EQ(drawing.renderer, expected.renderer) << (renderer ? renderer : "(unset)");
        EXPECT_EQ(drawing.displayFlags, expected.displayFlags) << (displayFlags ? displayFlags : "(unset)");
    }
    // No device folder at all is no device.
    EXPECT_EQ(softwareDrawing(nullptr, nullptr, devices / "missing").renderer, Text("cairo"));
    // One node turns the answer around for the same folder and the same unset variables: neither
    // field may be filled now.
    devices.write("renderD128", "");
    EXPECT_EQ(softwareDrawing(nullptr, nullptr, devices.path()), SoftwareDrawing {});
}

}
