#pragma once

#include <MovedAndMissing/LocateSheetModel.h>

#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A request to take documents out of the library, confirmed first.
struct LibraryRemoval {
    Uuid id;
    std::vector<Uuid> pointers;
    std::string name;
    friend bool operator==(const LibraryRemoval&, const LibraryRemoval&) = default;
};

// The sheets and confirmations the Moved and Missing section asks the sidebar for. A setter
// tells the listener only when the value changes.
// FIXME: the sidebar's own prompt state takes this over once the sidebar exists.
class SidebarPrompts {
public:
    const std::optional<LocateRequest>& locating() const { return m_locating; }
    bool locatingAll() const { return m_locatingAll; }
    bool removingAllMissing() const { return m_removingAllMissing; }
    const std::optional<LibraryRemoval>& removingFromLibrary() const { return m_removingFromLibrary; }
    // The pointer whose file the user is choosing to relink it.
    const std::optional<Uuid>& relinking() const { return m_relinking; }

    void setLocating(std::optional<LocateRequest> value) { assign(m_locating, std::move(value)); }
    void setLocatingAll(bool value) { assign(m_locatingAll, value); }
    void setRemovingAllMissing(bool value) { assign(m_removingAllMissing, value); }
    void setRemovingFromLibrary(std::optional<LibraryRemoval> value) { assign(m_removingFromLibrary, std::move(value)); }
    void setRelinking(std::optional<Uuid> value) { assign(m_relinking, std::move(value)); }

    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // "Remove 1 missing file from the library?" / "Remove N missing files from the library?"
    static std::string removeAllMissingTitle(std::size_t count);
    static constexpr const char* removeAllMissingMessage
        = "They leave every project and Recents. No file is changed, and Undo puts them back in their projects.";

private:
    template<typename T>
    void assign(T& field, T value)
    {
        if (field == value)
            return;
        field = std::move(value);
        if (m_onChange)
            m_onChange();
    }

    std::optional<LocateRequest> m_locating;
    bool m_locatingAll = false;
    bool m_removingAllMissing = false;
    std::optional<LibraryRemoval> m_removingFromLibrary;
    std::optional<Uuid> m_relinking;
    std::function<void()> m_onChange;
};

}
