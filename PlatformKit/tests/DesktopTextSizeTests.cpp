#include <PlatformKit/DesktopTextSize.h>

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

// The settings kept in memory that stand in for the desktop's.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

// The desktop's interface schema as far as the text size goes; `withScaling` false leaves the
// key out, as older desktops have it.
std::string interfaceSchema(bool withScaling)
{
    std::string keys = R"(<key name="cursor-size" type="i"><default>24</default></key>)";
    if (withScaling)
        keys += R"(<key name="text-scaling-factor" type="d"><range min="0.5" max="3.0"/><default>1.0</default></key>)";
    return "<schemalist><schema id=\"org.gnome.desktop.interface\" path=\"/org/gnome/desktop/interface/\">"
        + keys + "</schema></schemalist>";
}

// Schemas compiled into a folder of their own, found through a source of that folder alone.
class CompiledSchemas {
public:
    CompiledSchemas(const std::string& schemaId, const std::string& schema)
    {
        m_folder.write(schemaId + ".gschema.xml", schema);
        auto compiled = ostrel::testing::runProgram(m_folder.path(), { "glib-compile-schemas", m_folder.path().string() });
        EXPECT_EQ(compiled.status, 0) << compiled.errors;
        GError* error = nullptr;
        m_source = g_settings_schema_source_new_from_directory(m_folder.path().c_str(), nullptr, TRUE, &error);
        EXPECT_TRUE(m_source) << (error ? error->message : "");
        g_clear_error(&error);
    }
    ~CompiledSchemas()
    {
        if (m_source)
            g_settings_schema_source_unref(m_source);
    }
    CompiledSchemas(const CompiledSchemas&) = delete;
    CompiledSchemas& operator=(const CompiledSchemas&) = delete;

    GSettingsSchemaSource* source() const { return m_source; }

private:
    TemporaryFolder m_folder;
    GSettingsSchemaSource* m_source = nullptr;
};

// What another program writing the desktop's setting into `backend` does.
void writeDesktopSetting(const CompiledSchemas& schemas, GSettingsBackend* backend, const char* key, GVariant* value)
{
    auto* schema = g_settings_schema_source_lookup(schemas.source(), "org.gnome.desktop.interface", FALSE);
    ASSERT_TRUE(schema);
    auto settings = adoptGObject(g_settings_new_full(schema, backend, nullptr));
    g_settings_schema_unref(schema);
    ASSERT_TRUE(g_settings_set_value(settings.get(), key, value));
    g_settings_sync();
    // Change notices come through the main context.
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

}

TEST(DesktopTextSize, FollowsTheDesktopsTextSize)
{
    CompiledSchemas schemas("org.gnome.desktop.interface", interfaceSchema(true));
    auto backend = adoptGObject(g_memory_settings_backend_new());
    DesktopTextSize size(schemas.source(), backend.get());
    EXPECT_EQ(size.factor().get(), 1.0);
    EXPECT_FALSE(size.isAccessibilitySize());
    std::vector<double> seen;
    auto subscription = size.observe([&](const double& factor) { seen.push_back(factor); });

    struct Case {
        double written;
        bool accessibility;
    };
    // Large Text, then the first size at the line, then beyond it, then back to normal.
    for (auto [written, accessibility] : { Case { 1.25, false }, Case { 1.5, true }, Case { 2.0, true }, Case { 1.0, false } }) {
        SCOPED_TRACE(written);
        writeDesktopSetting(schemas, backend.get(), "text-scaling-factor", g_variant_new_double(written));
        EXPECT_EQ(size.factor().get(), written);
        EXPECT_EQ(size.isAccessibilitySize(), accessibility);
    }
    EXPECT_EQ(seen, (std::vector<double> { 1.25, 1.5, 2.0, 1.0 }));

    // Other keys of the schema change nothing.
    writeDesktopSetting(schemas, backend.get(), "cursor-size", g_variant_new_int32(48));
    EXPECT_EQ(seen.size(), 4u);
}

TEST(DesktopTextSize, ADesktopWithoutTheSettingHasTheNormalSize)
{
    struct Case {
        const char* what;
        std::string schemaId;
        std::string schema;
    };
    const Case cases[] = {
        { "the schema lacks the key", "org.gnome.desktop.interface", interfaceSchema(false) },
        { "no such schema", "org.example.other",
            R"(<schemalist><schema id="org.example.other" path="/org/example/other/"><key name="text-scaling-factor" type="d"><default>2.0</default></key></schema></schemalist>)" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        CompiledSchemas schemas(test.schemaId, test.schema);
        auto backend = adoptGObject(g_memory_settings_backend_new());
        DesktopTextSize size(schemas.source(), backend.get());
        EXPECT_EQ(size.factor().get(), 1.0);
        EXPECT_FALSE(size.isAccessibilitySize());
    }
}
