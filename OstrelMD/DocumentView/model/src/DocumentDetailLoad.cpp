#include <DocumentView/DocumentDetail.h>

#include <DocumentView/LoadFailure.h>
#include <DocumentView/ReaderDrawing.h>

#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>
#include <FileAccessKit/Trash.h>
#include <GitHubKit/GitHubError.h>
#include <HistoryKit/HistoryRecorder.h>
#include <RenderKit/SourceOutline.h>

namespace ostrel {

namespace {

struct ReadResult {
    std::string text;
    // The file's bytes when they are not the text itself (another encoding, a byte-order mark).
    std::string otherBytes;
    // Of the file's bytes: hashing a long file would hold the main loop.
    ContentDigest digest;
};

// A large file is held once: UTF-8 text keeps the buffer it was read into.
ReadResult readDocument(std::filesystem::path url, std::filesystem::path scopeURL)
{
    return Bookmarks::withAccess(scopeURL, [&] {
        ReadResult result;
        std::string bytes = CoordinatedFile::readString(url);
        result.digest = ContentDigest::of(bytes);
        result.text = DecodedText::decodeInPlace(bytes).text();
        // Left empty when the text took the buffer over.
        result.otherBytes = std::move(bytes);
        return result;
    });
}

struct RemoteText {
    std::string text;
    std::vector<std::uint8_t> bytes;
    ContentDigest digest;
};

RemoteText decodeRemote(std::string fetched)
{
    RemoteText result;
    result.digest = ContentDigest::of(fetched);
    result.bytes.assign(fetched.begin(), fetched.end());
    result.text = DecodedText::decodeInPlace(fetched).text();
    return result;
}

// Reading and drawing a document this long takes a while: the one shown before is not left
// standing under the new one's title meanwhile. A size that cannot be read says nothing.
bool takesLong(const std::filesystem::path& url)
{
    std::error_code error;
    auto size = std::filesystem::file_size(url, error);
    return !error && size >= ReaderDrawing::longDocument;
}

std::optional<ReaderAnchor> anchorOf(ProjectStore& store, const Uuid& pointer)
{
    try {
        if (auto position = store.readingPosition(pointer))
            return ReaderAnchor { static_cast<int>(position->line), position->offset };
    } catch (...) {
    }
    return std::nullopt;
}

}

DocumentReader::LocalImageAccess DocumentDetail::grantedImageAccess(DocumentLibrary& library)
{
    return [library = &library](const std::filesystem::path& image) {
        try {
            return library->store().grantURLCovering(image);
        } catch (...) {
            return std::optional<std::filesystem::path>();
        }
    };
}

Task<void> DocumentDetail::load()
{
    // 1. No document. The token is raised here too, so that a load still running for the
    // document shown before lands nowhere in a pane the user emptied.
    auto pointer = documentID.get();
    if (!pointer) {
        m_loads.next();
        state.set(LoadState::empty());
        session().reset();
        co_return;
    }
    // 2. The shown document stays on screen while the next one loads, unless that one takes long
    // (below, once its file is known).
    bool isReload = false;
    if (!state.get().isLoaded())
        state.set(LoadState::loading());
    else
        isReload = state.get().location.pointerID == *pointer;
    // What stays on screen of a document the reader failed to show is its failure, which is no
    // word on the next one.
    if (!isReload && state.get().isLoaded() && session().reader().pageFailed()) {
        session().clearOutline();
        state.set(LoadState::loading());
    }
    // 3.
    const int token = m_loads.next();
    // 4.
    session().reader().setLocalImageAccess(grantedImageAccess(*m_env.library));
    // 5. A GitHub document.
    std::optional<RepoFile> remote;
    try {
        remote = library().store().remoteFile(*pointer);
    } catch (...) {
    }
    if (remote) {
        co_await loadRemote(*pointer, *remote, isReload, token);
        co_return;
    }
    // 6.-7.
    session().reader().setDocumentImageLoader(nullptr);
    std::exception_ptr failure;
    FileLocation location;
    try {
        location = co_await library().store().resolvedLocation(*pointer);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!isCurrent(token))
            co_return;
        catchUpWithMove(*pointer, location.url);
        if (!isReload && state.get().isLoaded() && takesLong(location.url)) {
            const bool turns = co_await turnsFromShownDocument(*pointer, token);
            if (!turns)
                co_return;
            session().clearOutline();
            state.set(LoadState::loading());
        }
        // 8. Cloud-only files do not exist here: nothing is ever downloaded. 9. Read.
        try {
            auto read = co_await onWorker(*m_env.pool, readDocument, location.url, location.scopeURL);
            co_await showLoaded(*pointer, std::move(location), std::move(read.otherBytes), std::move(read.text), read.digest,
                isReload, token);
            co_return;
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    co_await applyLoadFailure(failure, *pointer, location.url, token);
}

std::optional<std::filesystem::path> DocumentDetail::knownPath(const Uuid& pointer, std::optional<std::filesystem::path> resolved)
{
    if (auto path = library().path(pointer))
        return std::filesystem::path(*path);
    // A document opened for the first time is not among the model's paths yet; the store knows
    // where it is.
    if (resolved && !resolved->empty())
        return resolved;
    try {
        auto recorded = library().store().location(pointer).url;
        if (!recorded.empty())
            return recorded;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

Task<void> DocumentDetail::applyLoadFailure(std::exception_ptr failure, Uuid pointer,
    std::optional<std::filesystem::path> resolved, int token)
{
    if (!isCurrent(token))
        co_return;
    const bool turns = co_await turnsFromShownDocument(pointer, token);
    if (!turns)
        co_return;
    auto kind = classifyLoadFailure(failure);
    switch (kind) {
    case LoadFailure::missing: {
        auto path = library().path(pointer);
        bool offline = false;
        if (path && m_env.isOnMissingVolume)
            offline = co_await onWorker(*m_env.pool, m_env.isOnMissingVolume, *path);
        if (!isCurrent(token))
            co_return;
        state.set(offline ? LoadState::offline() : LoadState::missing());
        library().reconcile({ pointer });
        co_return;
    }
    case LoadFailure::noPermission:
        if (auto path = knownPath(pointer, std::move(resolved)))
            state.set(LoadState::accessLost(*path));
        else
            state.set(LoadState::failed(PaneMessages::noLongerOpens));
        co_return;
    case LoadFailure::tooLarge:
        m_log.error("Read failed: %{public}s", describeLoadFailure(failure));
        state.set(LoadState::failed(tooLargeMessage(failedFile(failure))));
        co_return;
    case LoadFailure::other:
        m_log.error("Read failed: %{public}s", describeLoadFailure(failure));
        state.set(LoadState::failed(PaneMessages::cannotRead));
        co_return;
    }
}

Task<void> DocumentDetail::showLoaded(Uuid pointer, FileLocation location, std::string otherBytes, std::string text,
    ContentDigest digest, bool isReload, int token)
{
    if (!isCurrent(token))
        co_return;
    const bool turns = co_await turnsFromShownDocument(pointer, token);
    if (!turns)
        co_return;
    const std::string& fileBytes = otherBytes.empty() ? text : otherBytes;
    // The history keeps no file above its limit: a large file is not copied for it.
    auto recordOpened = [&] {
        if (static_cast<std::int64_t>(fileBytes.size()) <= HistoryRecorder::sizeLimit)
            library().recordOpened(pointer, fileBytes, location.url);
    };
    // 1.
    if (!isReload)
        session().clearBanner();
    // 2.
    auto pointerState = library().state(pointer);
    // A reload after a relink reads the file at its new place before the library's state of the
    // pointer catches up: there the place itself says whether the document is in the Trash.
    const bool trashed = isReload ? Trash::isInTrash(location.url) : pointerState == PointerState::inTrash;
    if (pointerState == PointerState::moved && !isReload) {
        session().raise(Banner::moved(location.url.string()));
        library().recordRead(pointer, digest);
        recordOpened();
    } else if (trashed) {
        // A document in the Trash keeps its state and is not marked read.
        recordOpened();
        session().raise(Banner::inTrash());
    } else {
        if (const auto* banner = session().currentBanner(); banner && banner->kind == Banner::Kind::inTrash)
            session().clearBanner();
        library().recordRead(pointer, digest);
        recordOpened();
    }
    otherBytes = {};
    // 3.
    ReaderDocument document { std::move(text), pointer.toString(), location.url };
    // 4.
    if (isReload) {
        co_await presentUpdate(std::move(document), std::move(location));
        co_return;
    }
    // 5.-8.
    auto anchor = anchorOf(library().store(), pointer);
    SharedText shown = document.markdown;
    state.set(LoadState::loaded(std::move(location), std::move(document), anchor));
    library().noteOpened(pointer);
    m_log.info("Showing pointer %{public}s", pointer.toString());
    if (shown.size() >= ReaderDrawing::longDocument)
        spawn(showSourceOutline(pointer, std::move(shown), token));
}

namespace {

std::vector<RenderedHeading> outlineOfText(SharedText text)
{
    return sourceOutline(text);
}

}

Task<void> DocumentDetail::showSourceOutline(Uuid pointer, SharedText text, int token)
{
    auto made = co_await onWorker(*m_env.pool, &outlineOfText, std::move(text));
    if (!isCurrent(token) || !state.get().isLoaded() || state.get().location.pointerID != pointer)
        co_return;
    session().showSourceOutline(std::move(made), pointer);
}

Task<void> DocumentDetail::loadRemote(Uuid pointer, RepoFile file, bool isReload, int token)
{
    session().reader().setDocumentImageLoader(
        [library = m_env.library, file](const std::string& source, std::function<void(std::optional<AssetData>)> reply) {
            startDetached(library->remoteImage(source, file), [reply = std::move(reply)](Outcome<std::optional<AssetData>> image) {
                reply(image.hasValue() ? std::move(image).value() : std::nullopt);
            });
        });
    Fetched<std::string> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await library().fetchRemote(file);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent(token))
        co_return;
    const bool fetchedTurns = co_await turnsFromShownDocument(pointer, token);
    if (!fetchedTurns)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const GitHubError& error) {
            if (error.code() == GitHubError::Code::notFound) {
                library().setRemoteState(PointerState::remoteGone, pointer);
                state.set(LoadState::failed(PaneMessages::goneFromGitHub));
            } else {
                state.set(LoadState::failed(error.errorDescription()));
            }
        } catch (...) {
            state.set(LoadState::failed(PaneMessages::cannotRead));
        }
        co_return;
    }
    auto sha = fetched.blobSHA();
    if (!sha)
        sha = file.sha;
    const bool fromCache = fetched.fromCache;
    auto decoded = co_await onWorker(*m_env.pool, decodeRemote, std::move(fetched.value));
    if (!isCurrent(token))
        co_return;
    const bool decodedTurns = co_await turnsFromShownDocument(pointer, token);
    if (!decodedTurns)
        co_return;
    remoteBytes = std::move(decoded.bytes);
    library().recordRemoteRead(pointer, decoded.digest, sha);
    auto location = library().remoteLocation(file, pointer);
    ReaderDocument document { std::move(decoded.text), pointer.toString(), std::nullopt };
    if (!isReload)
        session().clearBanner();
    if (fromCache)
        session().raise(Banner::cachedCopy());
    if (isReload) {
        co_await presentUpdate(std::move(document), std::move(location));
        co_return;
    }
    auto anchor = anchorOf(library().store(), pointer);
    state.set(LoadState::loaded(std::move(location), std::move(document), anchor));
    library().noteOpened(pointer);
    m_log.info("Showing GitHub pointer %{public}s", pointer.toString());
}

}
