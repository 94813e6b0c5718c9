#include <PlatformKit/DesktopTextSize.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* scalingKey = "text-scaling-factor";

// The range the desktop's own schema gives the key; a value outside it (a hand-edited
// configuration) is taken at its nearest bound.
constexpr double smallestFactor = 0.5;
constexpr double largestFactor = 3.0;

}

DesktopTextSize::DesktopTextSize()
    : DesktopTextSize(nullptr, nullptr)
{
}

DesktopTextSize::DesktopTextSize(GSettingsSchemaSource* schemas, GSettingsBackend* backend)
{
    if (!schemas)
        schemas = g_settings_schema_source_get_default();
    // Asked for a schema that is not installed, GSettings ends the program: look first.
    GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, interfaceSchema, TRUE) : nullptr;
    if (!schema)
        return;
    if (g_settings_schema_has_key(schema, scalingKey))
        m_settings = adoptGObject(g_settings_new_full(schema, backend, nullptr));
    g_settings_schema_unref(schema);
    if (!m_settings)
        return;
    m_changed = connectSignal(m_settings.get(), "changed::text-scaling-factor", [this] { read(); });
    read();
}

void DesktopTextSize::read()
{
    double value = g_settings_get_double(m_settings.get(), scalingKey);
    m_factor.set(std::isfinite(value) ? std::clamp(value, smallestFactor, largestFactor) : 1.0);
}

}
