#pragma once

#include <PlatformKit/Observable.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// What an open panel offers for one request.
struct FilePickerOptions {
    // Content types (MIME types) allowed; "inode/directory" chooses folders.
    std::vector<std::string> types;
    bool multiple = false;
};

// The open panel of a pending request of any type: the panel is shown while `request` holds one,
// and the chosen files come back together with the request that asked for them, even though the
// request is cleared when the panel closes, before its answer arrives. Each parked request is
// delivered at most once.
template<class Request>
class FilePicker {
public:
    using Pick = std::function<void(const Request&, const std::vector<std::filesystem::path>&)>;

    FilePicker(std::function<FilePickerOptions(const Request&)> options, Pick onPick)
        : m_options(std::move(options))
        , m_onPick(std::move(onPick))
    {
    }

    // The owner's pending request; the panel shows while it is set.
    Observable<std::optional<Request>> request;

    bool isPresented() const { return request.get().has_value(); }
    FilePickerOptions options() const { return request.get() ? m_options(*request.get()) : FilePickerOptions {}; }

    // The panel closed (by a choice or by cancel): parks the request and clears it.
    void panelClosed()
    {
        m_pending = request.get();
        request.set(std::nullopt);
    }
    // The panel's answer: the chosen files, or none for a failure or a cancel.
    void completed(const std::optional<std::vector<std::filesystem::path>>& urls)
    {
        auto parked = std::exchange(m_pending, std::nullopt);
        if (!parked || !urls || urls->empty())
            return;
        m_onPick(*parked, *urls);
    }

private:
    std::function<FilePickerOptions(const Request&)> m_options;
    Pick m_onPick;
    std::optional<Request> m_pending;
};

}
