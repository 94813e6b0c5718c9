/*
 * Shows a document's location as plain text, as a link that reveals the file, or as a link that
 * relinks it, and builds a separate row for choosing a missing file from its folder. The relink
 * link and the row both start a lookup that can finish after the view has gone. Its answer
 * therefore goes to a shared State that callbacks hold only weakly, and each destructor asks the
 * lookup to stop and clears the State's widget pointer. apply() and show() check that pointer
 * before they touch a widget.
 */
#include <MovedAndMissing/PathLinkView.h>

#include <AppModel/RowTooltip.h>

#include <PlatformKit/FileDisplayText.h>

#include <MovedAndMissing/HomePaths.h>
#include <MovedAndMissing/SearchRows.h>
#include <MovedAndMissing/ShowInFilesAlert.h>

#include <AppModel/AppModel.h>

namespace ostrel {

namespace {

// iconOut hands back the image so that the caller can change it later. The image belongs to the
// button, so the pointer is good only while the button lives.
GtkWidget* linkButton(const char* icon, const std::string& text, GtkWidget** iconOut)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* image = gtk_image_new_from_icon_name(icon);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_box_append(GTK_BOX(box), image);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "link");
    gtk_button_set_child(GTK_BUTTON(button), box);
    gtk_widget_set_name(button, "library.path");
    if (iconOut)
        *iconOut = image;
    return button;
}

void describe(GtkWidget* widget, const std::string& help, const std::string& accessible)
{
    setRowTooltip(widget, help.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
}

}

PathLinkView::PathLinkView(LibraryDocument document, AppModel& model, Relink relink, Reveal reveal)
    : m_document(std::move(document))
{
    auto folderText = PathLink::locationText(m_document, homeFolderPath());
    switch (PathLink::form(m_document)) {
    case PathLink::Form::plain: {
        m_root = gtk_label_new(m_document.location.c_str());
        // Cuts the start of a long path, so the end with the file name stays readable.
        gtk_label_set_ellipsize(GTK_LABEL(m_root), PANGO_ELLIPSIZE_START);
        gtk_label_set_single_line_mode(GTK_LABEL(m_root), TRUE);
        gtk_widget_add_css_class(m_root, "dim-label");
        setRowTooltip(m_root, PathLink::plainHelp(m_document).c_str());
        break;
    }
    case PathLink::Form::reveal: {
        m_root = linkButton("folder-symbolic", folderText, nullptr);
        // The reveal form requires m_document.path to hold a value, since it is dereferenced here
        // and in the click handler. PathLink::form() has to keep to that.
        describe(m_root, PathLink::revealHelp(*m_document.path), PathLink::revealAccessibleName(folderText));
        // The fallback captures the button as a plain pointer. The closure is stored in that
        // button's own click connection, so it does not outlive the button.
        if (!reveal)
            reveal = [button = m_root](const std::string& path) { ShowInFilesAlert::show(button, path); };
        onClicked(m_root, [reveal = std::move(reveal), path = *m_document.path] { reveal(path); });
        break;
    }
    case PathLink::Form::relink: {
        m_root = linkButton("folder-symbolic", folderText, &m_state->icon);
        m_state->button = m_root;
        m_state->folderText = folderText;
        // No folder is known yet, so this first call leaves the button disabled until the lookup
        // brings one.
        apply(*m_state);
        // The folder is read at click time, because it is still empty when the handler is
        // connected. Without a folder or a relink callback, a click does nothing.
        onClicked(m_root, [state = std::weak_ptr<State>(m_state), relink = std::move(relink), document = m_document] {
            auto alive = state.lock();
            if (alive && alive->folder && relink)
                relink(document, *alive->folder);
        });
        std::weak_ptr<State> weak = m_state;
        // A failed lookup leaves the button as it stands, disabled. A lookup that succeeds without
        // finding a folder still goes through apply(), which also keeps it disabled.
        m_lookup = startDetached(MissingFolder::of(m_document.target.id, model),
            [weak](Outcome<std::optional<MissingFolder>> outcome) {
                auto state = weak.lock();
                if (!state || !outcome.hasValue())
                    return;
                state->folder = outcome.value();
                apply(*state);
            });
        break;
    }
    }
    g_object_ref_sink(m_root);
}

PathLinkView::~PathLinkView()
{
    if (m_lookup)
        m_lookup->request_stop();
    // Stopping is only a request, and a callback may already hold the State. With the button null,
    // apply() returns before using a widget.
    m_state->button = nullptr;
    g_object_unref(m_root);
}

// Derives sensitivity, icon, tooltip and spoken name from the folder alone, so the waiting and the
// answered state share one path.
void PathLinkView::apply(State& state)
{
    if (!state.button)
        return;
    gtk_widget_set_sensitive(state.button, state.folder.has_value());
    gtk_image_set_from_icon_name(GTK_IMAGE(state.icon), PathLink::relinkIcon(state.folder).c_str());
    describe(state.button, PathLink::relinkHelp(state.folder, state.folderText),
        PathLink::relinkAccessibleName(state.folder, state.folderText));
}

// The root starts as an empty box and stays empty if the lookup fails or finds no folder;
// otherwise show() fills it.
MissingFolderRowView::MissingFolderRowView(Uuid pointer, AppModel& model,
    std::function<void(const std::filesystem::path&)> choose)
{
    m_root = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    g_object_ref_sink(m_root);
    m_state->root = m_root;
    m_state->choose = std::move(choose);
    std::weak_ptr<State> weak = m_state;
    m_lookup = startDetached(MissingFolder::of(pointer, model), [weak](Outcome<std::optional<MissingFolder>> outcome) {
        auto state = weak.lock();
        if (!state || !outcome.hasValue())
            return;
        state->folder = outcome.value();
        show(state);
    });
}

MissingFolderRowView::~MissingFolderRowView()
{
    if (m_lookup)
        m_lookup->request_stop();
    m_state->root = nullptr;
    g_object_unref(m_root);
}

// Replaces the whole content: a button when the folder exists, or a line saying that it is gone.
// The root itself stays, so whoever placed it keeps a valid widget.
void MissingFolderRowView::show(const std::shared_ptr<State>& state)
{
    if (!state->root || !state->folder)
        return;
    while (GtkWidget* child = gtk_widget_get_first_child(state->root))
        gtk_box_remove(GTK_BOX(state->root), child);
    const auto& folder = *state->folder;
    auto shortened = abbreviatedPath(folder.folder.string(), homeFolderPath());
    if (folder.exists) {
        // Only the last path component goes into the title, so folders of the same name are told
        // apart by the tooltip's longer path.
        auto title = "Choose from “" + fileDisplayText(folder.folder.filename().string()) + "”…";
        GtkWidget* button = gtk_button_new_with_label(title.c_str());
        gtk_widget_set_tooltip_text(button, ("Choose the file in " + shortened + " to relink it").c_str());
        gtk_widget_set_name(button, "missing.chooseFromFolder");
        // The handler keeps its own copy of the path but only a weak State, so a click after the
        // view has gone does nothing.
        onClicked(button, [weak = std::weak_ptr<State>(state), path = folder.folder] {
            if (auto alive = weak.lock(); alive && alive->choose)
                alive->choose(path);
        });
        gtk_box_append(GTK_BOX(state->root), button);
        return;
    }
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name(PathLink::relinkIcon(folder).c_str()));
    GtkWidget* label = gtk_label_new(PathLink::folderGoneLine(folder, homeFolderPath()).c_str());
    gtk_widget_add_css_class(label, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // A path may have no spaces to break at, so wrapping may also split inside a word.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_box_append(GTK_BOX(row), label);
    gtk_widget_set_name(row, "missing.folderGone");
    gtk_box_append(GTK_BOX(state->root), row);
}

}
