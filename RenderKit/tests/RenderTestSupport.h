#pragma once

#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace ostrel::testing {

// The page call by which the reader and the rich text editor take on an appearance.
inline const std::string appearanceBody = "OstrelReader.setAppearance(values)";

// Runs a task on the test's main loop to its end and returns its value; reading the value rethrows
// the task's failure.
template<class T>
T runTask(Task<T> task)
{
    std::optional<Outcome<T>> outcome;
    startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    MainLoop::runUntil([&] { return outcome.has_value(); });
    EXPECT_TRUE(outcome.has_value());
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome).value();
}

inline std::filesystem::path realWebRoot()
{
    auto root = RenderResources::webRoot();
    EXPECT_TRUE(root.has_value());
    return root.value_or(std::filesystem::path());
}

// A web root with the real vendor scripts and a renderer script of the test's choosing.
class FakeWebRoot {
public:
    explicit FakeWebRoot(std::string_view renderScript)
    {
        auto real = realWebRoot();
        std::filesystem::create_directories(m_folder / "vendor");
        std::filesystem::copy_file(real / "vendor/markdown-it.min.js", m_folder / "vendor/markdown-it.min.js");
        std::filesystem::copy_file(real / "vendor/highlight.min.js", m_folder / "vendor/highlight.min.js");
        m_folder.write("ostrel-render.js", renderScript);
    }
    std::string path() const { return m_folder.path().string(); }
    const TemporaryFolder& folder() const { return m_folder; }

private:
    TemporaryFolder m_folder;
};

inline ScriptRenderer::Failure failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ScriptRenderer::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure thrown";
    return { ScriptRenderer::Failure::Code::script, "" };
}

}
