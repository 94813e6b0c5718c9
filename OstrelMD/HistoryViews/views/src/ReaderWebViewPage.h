#pragma once

#include <HistoryViews/VersionPreviewPage.h>

#include <RenderKit/AssetSchemeHandler.h>
#include <RenderKit/ReaderWebView.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace ostrel {

// The history sheet's reader page over a reader web view of its own.
class ReaderWebViewPage : public VersionPreviewPage {
public:
    ReaderWebViewPage(ReaderAppearance appearance, bool remoteImagesAllowed,
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> localImageAccess)
        : m_view(std::move(appearance))
    {
        m_view.controller().setRemoteImagesAllowed(remoteImagesAllowed);
        m_view.controller().assets().localImageAccess = std::move(localImageAccess);
    }

    GtkWidget* widget() const { return m_view.widget(); }

    // Returns once the page shows the document: a page that is not ready yet only keeps it.
    Task<void> present(ReaderDocument document) override
    {
        co_await m_view.controller().waitUntilReady();
        co_await m_view.controller().present(std::move(document));
    }
    Task<void> clearChanges() override { co_await m_view.controller().clearChanges(); }
    Task<void> markChanges(std::vector<LineRange> lines) override
    {
        std::vector<std::pair<int, int>> ranges;
        for (const auto& line : lines)
            ranges.emplace_back(line.lower, line.upper);
        co_await m_view.controller().markChanges(std::move(ranges));
    }

private:
    ReaderWebView m_view;
};

}
