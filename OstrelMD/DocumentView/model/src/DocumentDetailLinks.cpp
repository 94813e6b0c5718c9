#include <DocumentView/DocumentDetail.h>

#include <AppModel/LinkTarget.h>
#include <AppModel/MarkdownFile.h>
#include <GitHubKit/MarkdownPaths.h>

#include <glib.h>

#include <algorithm>

namespace ostrel {

namespace {

// The scheme of an absolute URI, lower-cased; none for a relative reference.
std::optional<std::string> uriScheme(const std::string& link)
{
    const char* scheme = g_uri_peek_scheme(link.c_str());
    if (!scheme)
        return std::nullopt;
    return std::string(scheme);
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}

void DocumentDetail::handleReaderEvent(const ReaderEvent& event, const FileLocation& location)
{
    const auto* anchor = std::get_if<ReaderEvent::Anchor>(&event.value);
    // The page may still show the document before while the pane names the next one: that
    // one's place is no place in this one, nor is a place the page gives without a document.
    if (anchor && anchor->document != location.pointerID.toString())
        return;
    session().handle(event, location.pointerID);
    if (anchor) {
        try {
            library().store().setReadingPosition(ReadingPosition { anchor->anchor.line, anchor->anchor.offset },
                location.pointerID);
        } catch (const std::exception&) {
            // A lost reading position is not worth a word to the user.
        }
        m_sync->readerDidScroll(anchor->anchor.line);
    } else if (const auto* link = std::get_if<ReaderEvent::Link>(&event.value)) {
        follow(link->target, location);
    } else if (std::holds_alternative<ReaderEvent::LocalImagesBlocked>(event.value)) {
        session().raise(Banner::localImages());
    }
}

void DocumentDetail::follow(const std::string& link, const FileLocation& location)
{
    if (location.remote) {
        followGitHubLink(link, *location.remote);
        return;
    }
    LinkTarget target(link, location.url);
    switch (target.kind) {
    case LinkTarget::Kind::web:
        if (m_env.openURL)
            m_env.openURL(target.url);
        return;
    case LinkTarget::Kind::file: {
        std::filesystem::path url(target.url);
        if (!isMarkdownFile(url)) {
            m_log.info("Ignored a link to a file the reader does not open");
            return;
        }
        std::optional<Uuid> pointer;
        try {
            if (library().store().hasGrant(url))
                pointer = library().store().pointerID(url);
        } catch (const std::exception&) {
            // Asking for access is the answer to any failure here.
        }
        if (pointer) {
            if (m_env.navigate)
                m_env.navigate(*pointer);
            return;
        }
        accessRequest.set(url);
        return;
    }
    case LinkTarget::Kind::unsupported:
        m_log.info("Ignored a link the reader cannot resolve");
        return;
    }
}

void DocumentDetail::followGitHubLink(const std::string& link, const RepoFile& file)
{
    if (link.starts_with("#"))
        return;
    if (auto scheme = uriScheme(link)) {
        if (isWebScheme(*scheme) && m_env.openURL)
            m_env.openURL(link);
        return;
    }
    auto resolved = file.resolving(link);
    if (!resolved)
        return;
    if (MarkdownPaths::isMarkdown(resolved->path)) {
        if (auto pointer = library().openGitHubFile(*resolved)) {
            if (m_env.navigate)
                m_env.navigate(*pointer);
            return;
        }
    }
    auto page = library().remoteLocation(*resolved, Uuid::random());
    if (m_env.openURL)
        m_env.openURL(page.url.string());
}

void DocumentDetail::picked(const PickRequest& request, const std::vector<std::filesystem::path>& urls)
{
    if (urls.empty())
        return;
    const auto& chosen = urls.front();
    // Folders come from the picker and from drops without a trailing slash: ask the disk.
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(chosen, error);
    auto& store = library().store();
    // The document the pane already shows is not navigated to but loaded again, now with access.
    auto open = [this](const Uuid& pointer) {
        if (documentID.get() == pointer)
            reload();
        else if (m_env.navigate)
            m_env.navigate(pointer);
    };
    switch (request.kind) {
    case PickRequest::Kind::access:
        try {
            if (isFolder) {
                // A folder inside one the library holds already adds nothing: as a root of its
                // own it would give the document a second entry in the library.
                if (!store.hasGrant(chosen))
                    store.addRoot(chosen);
                if (!store.hasGrant(request.url))
                    return;
                open(store.pointerID(request.url));
            } else {
                open(store.pointerID(chosen));
            }
        } catch (const std::exception& failure) {
            m_log.error("Access was not granted: %{public}s", failure.what());
        }
        return;
    case PickRequest::Kind::imageFolder:
        try {
            store.addRoot(chosen);
        } catch (const std::exception& failure) {
            m_log.error("Folder access was not granted: %{public}s", failure.what());
            return;
        }
        if (const auto* banner = session().currentBanner(); banner && banner->kind == Banner::Kind::localImages)
            session().clearBanner();
        spawn(reloadImages());
        return;
    case PickRequest::Kind::relink:
        if (isFolder)
            return;
        if (auto refusal = library().relink(request.pointer, chosen)) {
            relinkFailure.set(std::move(refusal));
            return;
        }
        reload();
        return;
    }
}

Task<void> DocumentDetail::reloadImages()
{
    co_await session().reader().reloadLocalImages();
}

}
