/*
 * Shows one document pane as a stack with a page for each load state, and carries the user's
 * answers back to the pane. Observers on the pane drive it: its state picks the page, its close
 * prompt opens a save question, and its rich prompt is mirrored to a dialog. Pages, messages and
 * buttons are filed under the stack page's name. Button actions and answers that may rebuild this
 * view are posted to the main loop, and each posted task first checks through a weak pointer that
 * the view still exists.
 */
#include <DocumentView/DocumentPaneView.h>

#include "LoadingIndicator.h"
#include "MessageColumn.h"

#include <DocumentView/SaveChangesDialog.h>
#include <DocumentView/SaveChangesQuestion.h>
#include <DocumentView/WebDocumentReader.h>

#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

// These names must match the ones the constructor gives the stack's pages, as showState() looks
// pages up by them. The last return serves only a value outside the enum.
const char* pageName(LoadState::Kind kind)
{
    switch (kind) {
    case LoadState::Kind::loaded:
        return "loaded";
    case LoadState::Kind::accessLost:
        return "accessLost";
    case LoadState::Kind::downloading:
        return "downloading";
    case LoadState::Kind::failed:
        return "failed";
    case LoadState::Kind::empty:
        return "empty";
    case LoadState::Kind::loading:
        return "loading";
    case LoadState::Kind::missing:
        return "missing";
    case LoadState::Kind::offline:
        return "offline";
    }
    return "empty";
}

}

DocumentPaneView::DocumentPaneView(GtkWindow* parent, DocumentDetail& pane, Actions actions)
    : m_parent(parent)
    , m_pane(pane)
    , m_actions(std::move(actions))
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
{
    gtk_widget_set_name(widget(), "documentPane");
    m_banner = std::make_unique<BannerBar>(pane);
    gtk_box_append(m_root.get(), m_banner->widget());

    m_stack = GTK_STACK(gtk_stack_new());
    gtk_widget_set_vexpand(GTK_WIDGET(m_stack), TRUE);
    gtk_box_append(m_root.get(), GTK_WIDGET(m_stack));

    m_loaded = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_stack_add_named(m_stack, GTK_WIDGET(m_loaded), "loaded");
    m_loadedView = std::make_unique<LoadedPaneView>(pane);
    gtk_widget_set_vexpand(m_loadedView->widget(), TRUE);
    gtk_box_append(m_loaded, m_loadedView->widget());
    // Only a web reader has a widget to lend; with any other reader the cast gives null and no
    // source is set.
    if (auto* reader = dynamic_cast<WebDocumentReader*>(&pane.session().reader()))
        m_loadedView->setReaderSource([reader] { return reader->widget(); });
    // A long document takes a while to read: the pane says so from the start.
    auto* loading = makeLoadingIndicator();
    m_pages["loading"] = GTK_BOX(loading);
    gtk_stack_add_named(m_stack, loading, "loading");

    auto* empty = messagePage("empty", "text-x-generic-symbolic");
    gtk_label_set_text(m_messages["empty"], PaneMessages::emptyPrompt);
    gtk_widget_add_css_class(GTK_WIDGET(m_messages["empty"]), "dim-label");
    auto* emptyButtons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
    gtk_widget_set_halign(GTK_WIDGET(emptyButtons), GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(empty), GTK_WIDGET(emptyButtons));
    addButton(emptyButtons, "Open File", [this] {
        if (m_actions.openFile)
            m_actions.openFile();
    });
    addButton(emptyButtons, "Add Folder", [this] {
        if (m_actions.addFolder)
            m_actions.addFolder();
    });
    // addButton() files new buttons under the empty name. Once a page is complete its buttons move
    // to the page's own name, and the empty entry must go or the next page would inherit them.
    m_buttons["empty"] = m_buttons[""];
    m_buttons.erase("");

    messagePage("failed", "dialog-warning-symbolic");
    messagePage("offline", "drive-harddisk-symbolic");
    gtk_label_set_text(m_messages["offline"], PaneMessages::offline);
    auto* accessLost = messagePage("accessLost", "changes-prevent-symbolic");
    gtk_label_set_text(m_messages["accessLost"], PaneMessages::accessLost);
    addButton(GTK_BOX(accessLost), "Grant Access…", [this] {
        // The click is handled a turn of the main loop later, so the state is checked again: by
        // then the pane may have moved on and have another address.
        if (m_pane.state.get().kind == LoadState::Kind::accessLost)
            m_pane.grantAccess(m_pane.state.get().url);
    });
    m_buttons["accessLost"] = m_buttons[""];
    m_buttons.erase("");
    messagePage("missing", "dialog-warning-symbolic");
    gtk_label_set_text(m_messages["missing"], PaneMessages::missing);

    auto* downloading = centredColumn(12);
    gtk_box_append(downloading, gtk_spinner_new());
    auto* downloadText = gtk_label_new(nullptr);
    gtk_widget_add_css_class(downloadText, "dim-label");
    gtk_box_append(downloading, downloadText);
    m_messages["downloading"] = GTK_LABEL(downloadText);
    m_pages["downloading"] = downloading;
    gtk_stack_add_named(m_stack, GTK_WIDGET(downloading), "downloading");

    m_sheets = std::make_unique<PaneSheets>(parent, pane, m_actions.sheets);
    // Every page, the banner and the message labels must exist by now, since the first state may
    // be any of them.
    showState(m_pane.state.get());
    m_state = m_pane.state.observe([this](const LoadState& state) { showState(state); });
    // A file the background search finds while the page is up shows on it at once.
    if (m_actions.observeSuggestions) {
        m_suggestions = m_actions.observeSuggestions([this] {
            // Only a change of what the page offers rebuilds it (the searches of other files
            // leave it as it is).
            if (m_pane.state.get().kind == LoadState::Kind::missing && m_pane.suggestion() != m_shownSuggestion)
                rebuildMissing();
        });
    }
    m_prompt = m_pane.closePrompt.observe([this](const auto& prompt) { showClosePrompt(prompt); });

    // The pane asks for a link's or an image's address; the alert's answer goes back to it.
    m_richPrompt = std::make_unique<RichPromptModel>(
        [this](RichPrompt::Kind kind, const std::string& address, const std::string& text) {
            m_pane.insertFromPrompt(kind, address, text);
        });
    m_richPromptDialog = std::make_unique<RichPromptDialog>(parent, *m_richPrompt);
    m_richRequests = m_pane.richPrompt.observe([this](const std::optional<RichPrompt>& request) {
        // The two prompts mirror each other, and the comparison ends the round trip. When the
        // dialog closes, the model's prompt empties, the handler below empties the pane's, and
        // this one then finds both equal and stops.
        if (m_richPrompt->prompt().get() != request)
            m_richPrompt->prompt().set(request);
    });
    m_richAnswers = m_richPrompt->prompt().observe([this](const std::optional<RichPrompt>& shown) {
        if (!shown && m_pane.richPrompt.get())
            m_pane.richPrompt.set(std::nullopt);
    });
}

// The observers that could call back go before the objects they use, and the prompt dialog goes
// before the model it refers to.
DocumentPaneView::~DocumentPaneView()
{
    m_suggestions = {};
    m_richAnswers = {};
    m_richRequests = {};
    m_richPromptDialog.reset();
    m_sheets.reset();
    // The loaded view hands the reader and editor widgets back before the tree goes.
    if (m_loadedView)
        gtk_box_remove(m_loaded, m_loadedView->widget());
    m_loadedView.reset();
    // Disconnected before the dialog is destroyed, so that its going away is not taken for an
    // answer.
    m_closeResponse.disconnect();
    if (m_closeDialog)
        gtk_window_destroy(GTK_WINDOW(m_closeDialog.get()));
}

// Makes an icon and message page under one name in both the stack and the maps. The message label
// starts empty and is stored in m_messages, where the constructor or showState() fills it.
GtkWidget* DocumentPaneView::messagePage(const char* name, const char* iconName)
{
    auto* page = messageColumn(iconName, nullptr, &m_messages[name]);
    m_pages[name] = page;
    gtk_stack_add_named(m_stack, GTK_WIDGET(page), name);
    return GTK_WIDGET(page);
}

// The button is filed under the empty name until the caller moves it to a page, and its connection
// is appended to m_clicks. rebuildMissing() relies on both.
GtkButton* DocumentPaneView::addButton(GtkBox* box, const std::string& label, std::function<void()> run)
{
    auto* button = gtk_button_new_with_label(label.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_box_append(box, button);
    m_buttons[""].push_back(GTK_BUTTON(button));
    m_clicks.push_back(connectSignal(button, "clicked", [run = std::move(run), alive = std::weak_ptr<bool>(m_alive)] {
        // The action may change the page that holds this button.
        MainLoop::post([run, alive] {
            if (alive.lock())
                run();
        });
    }));
    return GTK_BUTTON(button);
}

// Text that depends on the state is written before the page is switched, so the page never appears
// with the previous document's message.
void DocumentPaneView::showState(const LoadState& state)
{
    switch (state.kind) {
    case LoadState::Kind::failed:
        gtk_label_set_text(m_messages["failed"], state.text.c_str());
        break;
    case LoadState::Kind::downloading:
        gtk_label_set_text(m_messages["downloading"], DocumentDetail::downloadingText(state.text).c_str());
        break;
    case LoadState::Kind::missing:
        rebuildMissing();
        break;
    default:
        break;
    }
    // The folder is looked at afresh each time a document turns missing.
    if (state.kind != LoadState::Kind::missing) {
        m_folderRow = {};
        m_folderRowPointer.reset();
    }
    // The accessibility tree lists every page of a stack as shown: "Loading…" is there only while
    // it is on screen.
    gtk_widget_set_visible(GTK_WIDGET(m_pages["loading"]), state.kind == LoadState::Kind::loading);
    gtk_stack_set_visible_child_name(m_stack, pageName(state.kind));
    // The banner belongs to a loaded document and is hidden on every other page.
    gtk_widget_set_visible(m_banner->widget(), state.isLoaded());
}

// The icon and message stay; all that follows them is thrown away and built again. That covers the
// suggested match with its buttons, the folder row, and the two buttons that are always there.
void DocumentPaneView::rebuildMissing()
{
    auto* page = m_pages["missing"];
    // Everything after the message is made afresh for the pointer now missing.
    m_pageClicks["missing"].clear();
    auto* message = GTK_WIDGET(m_messages["missing"]);
    while (auto* next = gtk_widget_get_next_sibling(message))
        gtk_box_remove(page, next);
    // Marks where this page's connections start. The constructor's three buttons leave 3 in
    // m_clicks; a rebuild with a suggestion adds four, at 3 to 6, which move to the page's own
    // list below and bring the size back to 3.
    auto clicksBefore = m_clicks.size();
    auto& buttons = m_buttons["missing"];
    buttons.clear();
    const bool hasDocument = m_pane.documentID.get().has_value();
    // Remembered so that the suggestions observer can tell a real change from a search that
    // concerns other files.
    m_shownSuggestion = m_pane.suggestion();
    if (auto match = m_shownSuggestion) {
        auto* found = gtk_label_new(m_pane.suggestionText(*match).c_str());
        // A long folder wraps rather than widening the window.
        gtk_label_set_wrap(GTK_LABEL(found), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(found), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_justify(GTK_LABEL(found), GTK_JUSTIFY_CENTER);
        gtk_label_set_max_width_chars(GTK_LABEL(found), 60);
        gtk_box_append(page, found);
        auto* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
        gtk_widget_set_halign(GTK_WIDGET(row), GTK_ALIGN_CENTER);
        gtk_box_append(page, GTK_WIDGET(row));
        // The buttons hold a copy of the match on show, so they act on what the user saw even if
        // the pane has found another since.
        addButton(row, "Relink", [this, match = *match] { m_pane.relinkToSuggestion(match); });
        addButton(row, "Show All", [this, match = *match] { m_pane.showAllMatches(match); });
    }
    appendFolderRow(page);
    addButton(page, "Locate…", [this] { m_pane.locateMissing(); });
    auto* remove = addButton(page, "Remove from Library", [this] { m_pane.removeMissing(); });
    gtk_widget_set_tooltip_text(GTK_WIDGET(remove), "Take this file out of every project and Recents");
    // Without a document there is nothing to relink, locate or remove, so all the new buttons are
    // greyed out.
    for (auto* button : m_buttons[""])
        gtk_widget_set_sensitive(GTK_WIDGET(button), hasDocument);
    buttons = m_buttons[""];
    m_buttons.erase("");
    // The page's own connections go with its buttons.
    for (auto index = clicksBefore; index < m_clicks.size(); ++index)
        m_pageClicks["missing"].push_back(std::move(m_clicks[index]));
    // Drops the emptied entries. Left in place, they would pile up with each rebuild.
    m_clicks.resize(clicksBefore);
}

void DocumentPaneView::appendFolderRow(GtkBox* page)
{
    auto pointer = m_pane.documentID.get();
    // The folder row is made once per missing document and put back on later rebuilds. It is made
    // afresh when the document differs, or after showState() has cleared it on leaving the missing
    // state.
    if (pointer != m_folderRowPointer) {
        m_folderRow = {};
        m_folderRowPointer = pointer;
        if (pointer && m_actions.missingFolderRow) {
            m_folderRow = m_actions.missingFolderRow(*pointer, [this, alive = std::weak_ptr<bool>(m_alive)](const std::filesystem::path& folder) {
                // Relinking may rebuild the page that holds this row, so it waits until the row's
                // own callback has returned.
                MainLoop::post([this, alive, folder] {
                    if (alive.lock())
                        m_pane.relinkFromFolder(folder);
                });
            });
        }
    }
    // No document, or no action to make a row, leaves the widget null and the page goes without
    // it.
    if (!m_folderRow.widget)
        return;
    gtk_widget_set_halign(m_folderRow.widget, GTK_ALIGN_CENTER);
    gtk_box_append(page, m_folderRow.widget);
}

// Replaces whatever question is open. The old dialog's response is disconnected first, so that
// closing it does not answer the new prompt; an empty prompt just takes the dialog down.
void DocumentPaneView::showClosePrompt(const std::optional<DocumentDetail::ClosePrompt>& prompt)
{
    m_closeResponse.disconnect();
    if (m_closeDialog)
        gtk_window_destroy(GTK_WINDOW(m_closeDialog.get()));
    m_closeDialog.reset();
    if (!prompt)
        return;
    auto question = SaveChangesQuestion::forDocuments({ fileDisplayText(prompt->displayName) });
    auto typedAsItWent = [this, alive = std::weak_ptr<bool>(m_alive)](GdkEvent* keyPress) {
        if (alive.lock() && m_loadedView)
            m_loadedView->keyTypedAsQuestionWent(keyPress);
    };
    m_closeDialog = refGObject(SaveChangesDialog::create(m_parent, question, std::move(typedAsItWent)));
    m_closeResponse = connectSignal(m_closeDialog.get(), "response", [this](AdwMessageDialog*, const char* response) {
        const auto answer = SaveChangesDialog::answerOf(response);
        // The dialog is let go before the answer is posted. When the pane then clears its prompt,
        // showClosePrompt() finds no dialog left to destroy.
        m_closeResponse.disconnect();
        m_closeDialog.reset();
        // Only save and discard are told apart; any other response counts as cancel, which keeps
        // the document open.
        auto choice = answer == SaveChangesDialog::Answer::save ? EditorSession::CloseChoice::save
            : answer == SaveChangesDialog::Answer::discard     ? EditorSession::CloseChoice::dontSave
                                                               : EditorSession::CloseChoice::cancel;
        // Before the keyboard comes back to the window: the next key may come at once.
        if (choice != EditorSession::CloseChoice::cancel && m_loadedView)
            m_loadedView->keepTypingForNextDocument();
        MainLoop::post([this, choice, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                m_pane.answerClosePrompt(choice);
        });
    });
    gtk_window_present(GTK_WINDOW(m_closeDialog.get()));
}

std::string DocumentPaneView::visiblePage() const
{
    const char* name = gtk_stack_get_visible_child_name(m_stack);
    return name ? name : "";
}

// Looks only at the page on screen, so a button of the same name on another page is not found;
// null means there is none.
GtkButton* DocumentPaneView::button(const std::string& label) const
{
    auto found = m_buttons.find(visiblePage());
    if (found == m_buttons.end())
        return nullptr;
    for (auto* button : found->second) {
        if (label == gtk_button_get_label(button))
            return button;
    }
    return nullptr;
}

// Gives the page's main message. The loaded and loading pages have no entry and give an empty
// string, and the text about a suggested match is not included.
std::string DocumentPaneView::message() const
{
    auto found = m_messages.find(visiblePage());
    return found == m_messages.end() ? std::string() : gtk_label_get_text(found->second);
}

}
