#pragma once

#include <MovedAndMissing/PathLink.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AppModel;

// The location line of a listed document (see PathLink): plain text, a "Show in Files" link,
// or for a missing document a link that relinks it from its last folder once the folder has
// been looked at. Owns its widget; the lookup's answer is dropped once the view is gone.
class PathLinkView {
public:
    using Relink = std::function<void(const LibraryDocument&, const MissingFolder&)>;
    using Reveal = std::function<void(const std::string& path)>;

    // `reveal` defaults to ShowInFiles::show.
    PathLinkView(LibraryDocument document, AppModel& model, Relink relink, Reveal reveal = {});
    ~PathLinkView();
    PathLinkView(const PathLinkView&) = delete;
    PathLinkView& operator=(const PathLinkView&) = delete;

    GtkWidget* widget() const { return m_root; }
    const std::optional<MissingFolder>& folder() const { return m_state->folder; }

private:
    struct State {
        std::optional<MissingFolder> folder;
        GtkWidget* button = nullptr;
        GtkWidget* icon = nullptr;
        std::string folderText;
    };
    static void apply(State& state);

    LibraryDocument m_document;
    GtkWidget* m_root = nullptr;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::optional<std::stop_source> m_lookup;
};

// The hint under a missing document: "Choose from “Notes”…" while its folder is there, else
// "Its folder, ~/Notes, is gone too."; nothing until the folder has been looked at.
class MissingFolderRowView {
public:
    MissingFolderRowView(Uuid pointer, AppModel& model, std::function<void(const std::filesystem::path&)> choose);
    ~MissingFolderRowView();
    MissingFolderRowView(const MissingFolderRowView&) = delete;
    MissingFolderRowView& operator=(const MissingFolderRowView&) = delete;

    GtkWidget* widget() const { return m_root; }
    const std::optional<MissingFolder>& folder() const { return m_state->folder; }

private:
    struct State {
        std::optional<MissingFolder> folder;
        GtkWidget* root = nullptr;
        std::function<void(const std::filesystem::path&)> choose;
    };
    static void show(const std::shared_ptr<State>& state);

    GtkWidget* m_root = nullptr;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::optional<std::stop_source> m_lookup;
};

}
