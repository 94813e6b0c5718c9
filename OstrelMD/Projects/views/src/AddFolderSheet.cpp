/*
 * Asks, in a sheet attached to a window, which project a folder goes to and how it is added, then
 * runs the add and hands back its result. present() makes a fresh form and builds the widgets from
 * it; the widgets write straight into the form, and Add starts the form's task with what it then
 * holds. Cancel, the attached sheet's callback and the completed task meet in finish(), which
 * gives the answer. close() instead drops the callback.
 */
#include <Projects/AddFolderSheet.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

AddFolderSheet::AddFolderSheet(AppModel& model, UndoManager* undoManager)
    : m_model(model)
    , m_undoManager(undoManager)
{
}

// A completion that arrives later holds only a weak reference to m_alive, so it returns before it
// touches a member of the destroyed sheet.
AddFolderSheet::~AddFolderSheet()
{
    *m_alive = false;
    m_adding.request_stop();
    m_sheet.reset();
}

void AddFolderSheet::present(GtkWindow* parent, AddFolderRequest request, std::function<void()> finished)
{
    // Drops the result, so a caller of this overload cannot tell a cancelled sheet from a
    // completed add. An empty `finished` is allowed.
    present(parent, std::move(request), [finished = std::move(finished)](std::optional<Uuid>) {
        if (finished)
            finished();
    });
}

void AddFolderSheet::present(GtkWindow* parent, AddFolderRequest request, std::function<void(std::optional<Uuid>)> done)
{
    // Ends a sheet that is still up and asks its add to stop before the form that add came from is
    // replaced.
    close();
    // The form has to exist before content() runs, which reads the title, the choices and the mode
    // from it.
    m_form = std::make_unique<AddFolderForm>(m_model, std::move(request));
    m_done = std::move(done);
    // finish() leaves the flag set after an add, so each new sheet has to clear it or its buttons
    // would do nothing.
    m_busy = false;
    m_sheet = std::make_unique<AttachedSheet>(parent, content(), [this] { finish(std::nullopt); });
    gtk_window_set_title(m_sheet->window(), m_form->title().c_str());
    gtk_window_set_default_size(m_sheet->window(), 440, 260);
    // m_add was created by content() in the call above. As the default widget it is what Enter
    // activates.
    gtk_window_set_default_widget(m_sheet->window(), m_add);
}

void AddFolderSheet::close()
{
    m_adding.request_stop();
    // A stop source stays stopped once asked, so a new one takes its place.
    m_adding = std::stop_source();
    m_sheet.reset();
    m_done = nullptr;
}

void AddFolderSheet::finish(std::optional<Uuid> result)
{
    // Taking the callback out first means that a second arrival here finds none, so it runs at
    // most once per present(). The explicit null is needed because a moved-from std::function need
    // not be empty. Calling it last lets the callback present a new sheet without that sheet being
    // reset here.
    auto done = std::move(m_done);
    m_done = nullptr;
    m_sheet.reset();
    if (done)
        done(result);
}

GtkWidget* AddFolderSheet::content()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto edge : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        edge(box, 20);
    gtk_widget_set_size_request(box, 440, 260);
    auto* title = gtk_label_new(m_form->title().c_str());
    gtk_widget_add_css_class(title, "title-3");
    gtk_box_append(GTK_BOX(box), title);

    auto* projectRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_append(GTK_BOX(projectRow), gtk_label_new("Project"));
    if (m_form->picksProject()) {
        auto choices = m_form->projectChoices();
        // The pointers borrow from `choices`, which must stay unchanged until GTK has copied the
        // strings. The array ends with a null.
        std::vector<const char*> titles;
        for (const auto& choice : choices)
            titles.push_back(choice.title.c_str());
        titles.push_back(nullptr);
        m_projectPicker = gtk_drop_down_new_from_strings(titles.data());
        setIdentifier(m_projectPicker, "addFolder.project");
        setAccessibleLabel(m_projectPicker, "Project");
        // Falls back to the last choice when none matches the form's project: with three choices,
        // a match on the second gives 1 and no match gives 2.
        guint selected = static_cast<guint>(choices.size() - 1);
        for (std::size_t index = 0; index < choices.size(); ++index) {
            if (choices[index].project == m_form->project)
                selected = static_cast<guint>(index);
        }
        gtk_drop_down_set_selected(GTK_DROP_DOWN(m_projectPicker), selected);
        // Connected after the preset, which therefore writes nothing to the form. `choices` is
        // captured by value because the handler outlives this function.
        connectForLifetime(m_projectPicker, "notify::selected", [this, choices] {
            auto index = gtk_drop_down_get_selected(GTK_DROP_DOWN(m_projectPicker));
            // Also turns away GTK_INVALID_LIST_POSITION, which GTK reports when nothing is
            // selected.
            if (index < choices.size())
                m_form->project = choices[index].project;
        });
        gtk_widget_set_hexpand(m_projectPicker, TRUE);
        gtk_box_append(GTK_BOX(projectRow), m_projectPicker);
    } else {
        m_place = gtk_label_new(m_form->placeText().c_str());
        gtk_widget_set_hexpand(m_place, TRUE);
        gtk_label_set_xalign(GTK_LABEL(m_place), 1);
        gtk_box_append(GTK_BOX(projectRow), m_place);
    }
    gtk_box_append(GTK_BOX(box), projectRow);

    auto* modeLabel = gtk_label_new("Add");
    gtk_label_set_xalign(GTK_LABEL(modeLabel), 0);
    gtk_box_append(GTK_BOX(box), modeLabel);
    auto choice = [this](FolderAddMode mode, const char* heading, const char* description, GtkWidget* group) {
        auto* button = gtk_check_button_new();
        // Grouping turns the check buttons into radio buttons. The first is made without a group
        // and the second joins it.
        if (group)
            gtk_check_button_set_group(GTK_CHECK_BUTTON(button), GTK_CHECK_BUTTON(group));
        auto* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        auto* headingLabel = gtk_label_new(heading);
        gtk_label_set_xalign(GTK_LABEL(headingLabel), 0);
        gtk_box_append(GTK_BOX(text), headingLabel);
        auto* descriptionLabel = dimLabel(description, "caption");
        gtk_label_set_wrap(GTK_LABEL(descriptionLabel), TRUE);
        gtk_box_append(GTK_BOX(text), descriptionLabel);
        gtk_check_button_set_child(GTK_CHECK_BUTTON(button), text);
        setAccessibleLabel(button, std::string(heading) + ". " + description);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(button), m_form->mode == mode);
        connectForLifetime(button, "toggled", [this, button, mode] {
            // Switching toggles both buttons; only the one that became active may write its mode.
            if (gtk_check_button_get_active(GTK_CHECK_BUTTON(button)))
                m_form->mode = mode;
        });
        return button;
    };
    m_watch = choice(FolderAddMode::watch, AddFolderForm::watchTitle, AddFolderForm::watchDescription, nullptr);
    m_files = choice(FolderAddMode::files, AddFolderForm::filesTitle, AddFolderForm::filesDescription, m_watch);
    auto* modes = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    setIdentifier(modes, "addFolder.mode");
    gtk_accessible_update_property(GTK_ACCESSIBLE(modes), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add", -1);
    gtk_box_append(GTK_BOX(modes), m_watch);
    gtk_box_append(GTK_BOX(modes), m_files);
    gtk_box_append(GTK_BOX(box), modes);

    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_vexpand(buttons, TRUE);
    gtk_widget_set_valign(buttons, GTK_ALIGN_END);
    m_cancel = gtk_button_new_with_label("Cancel");
    gtk_box_append(GTK_BOX(buttons), m_cancel);
    gtk_box_append(GTK_BOX(buttons), flexibleSpace());
    m_add = gtk_button_new_with_label("Add");
    gtk_widget_add_css_class(m_add, "suggested-action");
    setIdentifier(m_add, "addFolder.add");
    gtk_box_append(GTK_BOX(buttons), m_add);
    gtk_box_append(GTK_BOX(box), buttons);

    connectForLifetime(m_cancel, "clicked", [this] {
        // Cancel does nothing while an add runs.
        if (!m_busy)
            finish(std::nullopt);
    });
    connectForLifetime(m_add, "clicked", [this] {
        if (m_busy)
            return;
        m_busy = true;
        gtk_widget_set_sensitive(m_add, FALSE);
        // Keeping the returned stop source lets close() and the destructor stop the add.
        m_adding = startDetached(m_form->add(m_undoManager), [alive = std::weak_ptr<bool>(m_alive), this](Outcome<std::optional<Uuid>> outcome) {
            if (!alive.lock())
                return;
            std::optional<Uuid> result;
            try {
                result = std::move(outcome).value();
            } catch (const std::exception&) {
                // Stopped: the sheet was closed meanwhile.
                return;
            }
            finish(result);
        });
    });
    return box;
}

}
