/*
 * Builds load states, each factory setting the kind and the fields that go with it and leaving the
 * others at their defaults, so kind must be read first.
 */
#include <DocumentView/LoadState.h>

namespace ostrel {

LoadState LoadState::loaded(FileLocation location, ReaderDocument document, std::optional<ReaderAnchor> anchor)
{
    LoadState state;
    state.kind = Kind::loaded;
    state.location = std::move(location);
    state.document = std::move(document);
    state.anchor = std::move(anchor);
    return state;
}

LoadState LoadState::accessLost(std::filesystem::path url)
{
    LoadState state;
    state.kind = Kind::accessLost;
    state.url = std::move(url);
    return state;
}

LoadState LoadState::downloading(std::string displayName)
{
    LoadState state;
    state.kind = Kind::downloading;
    // The same field holds the error message in a failed state.
    state.text = std::move(displayName);
    return state;
}

LoadState LoadState::failed(std::string message)
{
    LoadState state;
    state.kind = Kind::failed;
    state.text = std::move(message);
    return state;
}

}
