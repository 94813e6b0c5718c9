/*
 * Builds the support request form once from GTK and libadwaita widgets, then keeps it in step with
 * a ContactSupportModel in both directions. Signal handlers carry each edit into the model, and
 * refresh copies the model's state back into the widgets, showing or hiding rows to suit the
 * stage. While refresh runs, m_refreshing makes the edit handlers ignore the changes it causes.
 * The sections have to be built before bindInput and refresh, which use the widgets without
 * checking for null.
 */
#include "ContactSupportForm.h"

#include "SupportWidgetsPrivate.h"

#include <Support/ContactSupportTexts.h>

#include <adwaita.h>

#include <cstring>
#include <string>

namespace ostrel {

namespace {

using Kind = ContactSupportModel::Stage::Kind;

// With the entry as the row's activatable widget, a click anywhere on the row goes to the entry,
// and the row's title names it. That is why these entries get no label of their own.
GtkWidget* entryRow(const char* title, GtkWidget* entry)
{
    auto* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_widget_set_valign(entry, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), entry);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), entry);
    return row;
}

GtkWidget* entryWithPrompt(const char* prompt)
{
    auto* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), prompt);
    return entry;
}

// A list row that holds any content, inset like the other rows.
GtkWidget* contentRow(GtkWidget* content)
{
    // Not activatable, because the content handles its own input and a click on the space around
    // it has nothing to do.
    auto* row = GTK_WIDGET(g_object_new(ADW_TYPE_PREFERENCES_ROW, nullptr));
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    for (auto side : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        side(content, 12);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content);
    return row;
}

// GTK returns a newly allocated copy of the text, which is freed here once it is in the string.
// The FALSE leaves hidden characters out.
std::string messageText(GtkWidget* textView)
{
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(text ? text : "");
    g_free(text);
    return result;
}

}

ContactSupportForm::ContactSupportForm(ContactSupportModel& model, std::function<void()> close)
    : m_model(model)
    , m_close(std::move(close))
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    // A new widget starts with a floating reference. Sinking it makes the reference the form's
    // own, so the root survives being taken out of its parent until the destructor lets it go.
    m_root = GTK_WIDGET(g_object_ref_sink(box));
    for (auto side : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        side(box, 18);

    gtk_box_append(GTK_BOX(box), buildRequestSection());
    gtk_box_append(GTK_BOX(box), buildSenderSection());

    m_problem = support::wrappingLabel("");
    gtk_widget_add_css_class(m_problem, "error");
    support::identify(m_problem, "support.problem");
    gtk_box_append(GTK_BOX(box), m_problem);

    gtk_box_append(GTK_BOX(box), buildButtons());
    // The handlers are already connected when the first refresh fills the widgets, and only
    // m_refreshing keeps that fill from being written back to the model.
    bindInput();
    refresh();
}

ContactSupportForm::~ContactSupportForm()
{
    // The handlers capture this form, and a parent may keep the widgets alive beyond the unref
    // below. Disconnecting first means that none of them can run on a destroyed form.
    m_connections.clear();
    g_object_unref(m_root);
}

GtkWidget* ContactSupportForm::buildRequestSection()
{
    auto* group = adw_preferences_group_new();

    // The order has to match allSupportTopics, because bindInput and refresh translate between row
    // and topic by position alone. A title added here without a topic there could be chosen but
    // would not reach the model.
    const char* titles[] = { "Problem", "Question", nullptr };
    auto* topics = gtk_string_list_new(titles);
    m_topic = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_topic), "Topic");
    adw_combo_row_set_model(ADW_COMBO_ROW(m_topic), G_LIST_MODEL(topics));
    // The combo row holds its own reference to the list, so the one from creating it is given up
    // here.
    g_object_unref(topics);
    support::identify(m_topic, "support.topic");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_topic);

    m_subject = entryWithPrompt("What it\u2019s about");
    support::identify(m_subject, "support.subject", nullptr);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), entryRow("Subject", m_subject));

    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    auto* label = gtk_label_new("Message");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(column), label);
    m_message = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(m_message), GTK_WRAP_WORD_CHAR);
    // Tab moves on to the next field instead of typing a tab into the message.
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(m_message), FALSE);
    support::identify(m_message, "support.message", "Message");
    auto* scroller = gtk_scrolled_window_new();
    // No horizontal scrolling, so long lines wrap at the width of the form, while a message taller
    // than the area scrolls vertically.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 140);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_message);
    gtk_widget_add_css_class(scroller, "card");
    gtk_box_append(GTK_BOX(column), scroller);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), contentRow(column));
    return group;
}

// Creates both the fixed "Reply to" row and the editable email row. They are alternatives, and
// refresh shows one of them depending on whether the sender has a bearer.
GtkWidget* ContactSupportForm::buildSenderSection()
{
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    auto* group = adw_preferences_group_new();
    gtk_box_append(GTK_BOX(column), group);

    m_replyTo = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_replyTo), "Reply to");
    support::identify(m_replyTo, "support.replyTo");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_replyTo);

    m_email = entryWithPrompt("For the reply");
    gtk_entry_set_input_purpose(GTK_ENTRY(m_email), GTK_INPUT_PURPOSE_EMAIL);
    gtk_entry_set_input_hints(GTK_ENTRY(m_email), GTK_INPUT_HINT_NO_SPELLCHECK);
    support::identify(m_email, "support.email", nullptr);
    m_emailRow = entryRow("Email", m_email);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_emailRow);

    // The field keeps the surrounding row and not just its content, so hiding it leaves no empty
    // row in the group.
    m_codeStep = contentRow(buildCodeStep());
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_codeStep);

    m_includesInfo = gtk_switch_new();
    gtk_widget_set_valign(m_includesInfo, GTK_ALIGN_CENTER);
    // Named by its row's title, as the row's activatable widget: a label of its own would say it twice.
    support::identify(m_includesInfo, "support.includesInfo", nullptr);
    auto* infoRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(infoRow), "Include support info");
    adw_action_row_add_suffix(ADW_ACTION_ROW(infoRow), m_includesInfo);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(infoRow), m_includesInfo);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), infoRow);

    m_infoLabel = support::wrappingLabel("");
    // Lets the user select and copy the text that would be sent along.
    gtk_label_set_selectable(GTK_LABEL(m_infoLabel), TRUE);
    gtk_widget_add_css_class(m_infoLabel, "monospace");
    gtk_widget_add_css_class(m_infoLabel, "dim-label");
    support::identify(m_infoLabel, "support.info");
    // The label and its row are kept apart: refresh writes the text into the label but shows or
    // hides the row.
    m_info = contentRow(m_infoLabel);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), m_info);

    m_footer = support::wrappingLabel("");
    gtk_widget_add_css_class(m_footer, "caption");
    gtk_widget_add_css_class(m_footer, "dim-label");
    support::identify(m_footer, "support.footer");
    gtk_box_append(GTK_BOX(column), m_footer);
    return column;
}

GtkWidget* ContactSupportForm::buildCodeStep()
{
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    m_codeText = support::wrappingLabel("");
    gtk_box_append(GTK_BOX(column), m_codeText);

    m_code = entryWithPrompt("123456");
    // The purpose is a hint for on-screen keyboards and does not filter input, so letters can
    // still be typed and reach the model.
    gtk_entry_set_input_purpose(GTK_ENTRY(m_code), GTK_INPUT_PURPOSE_DIGITS);
    support::identify(m_code, "support.code", "Code");
    auto* codeRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_append(GTK_BOX(codeRow), gtk_label_new("Code"));
    gtk_widget_set_hexpand(m_code, TRUE);
    gtk_box_append(GTK_BOX(codeRow), m_code);
    gtk_box_append(GTK_BOX(column), codeRow);

    auto* links = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    m_resend = gtk_button_new_with_label("Send a New Code");
    m_changeEmail = gtk_button_new_with_label("Change Email");
    for (auto* link : { m_resend, m_changeEmail }) {
        gtk_widget_add_css_class(link, "flat");
        gtk_widget_add_css_class(link, "link");
        gtk_widget_add_css_class(link, "caption");
        gtk_box_append(GTK_BOX(links), link);
    }
    support::identify(m_resend, "support.resend");
    support::identify(m_changeEmail, "support.changeEmail");
    gtk_box_append(GTK_BOX(column), links);
    return column;
}

GtkWidget* ContactSupportForm::buildButtons()
{
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_cancel = gtk_button_new_with_label("Cancel");
    support::identify(m_cancel, "support.cancel");
    gtk_box_append(GTK_BOX(row), m_cancel);

    // An empty box that takes all spare width, which pushes the spinner and the primary button to
    // the far end of the row.
    auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(row), space);

    m_spinner = gtk_spinner_new();
    support::identify(m_spinner, "support.progress", "Sending");
    gtk_box_append(GTK_BOX(row), m_spinner);

    // The same button serves both steps: refresh changes its label to "Confirm and Send" while a
    // code is awaited.
    m_primary = gtk_button_new_with_label("Send");
    gtk_widget_add_css_class(m_primary, "suggested-action");
    support::identify(m_primary, "support.send");
    gtk_box_append(GTK_BOX(row), m_primary);
    return row;
}

void ContactSupportForm::bindInput()
{
    // Keeps every connection in m_connections, which is what the destructor clears. A handler
    // connected in another way would outlive the form.
    auto connect = [this](gpointer instance, const char* signal, auto callable) {
        m_connections.push_back(connectSignal(instance, signal, std::move(callable)));
    };
    connect(m_topic, "notify::selected", [this] {
        if (m_refreshing)
            return;
        auto index = adw_combo_row_get_selected(ADW_COMBO_ROW(m_topic));
        // With nothing selected, GTK reports its largest unsigned value, so this check covers that
        // case as well as a row without a topic.
        if (index < allSupportTopics.size())
            m_model.setTopic(allSupportTopics[index]);
    });
    connect(m_subject, "changed", [this] {
        if (!m_refreshing)
            m_model.setSubject(gtk_editable_get_text(GTK_EDITABLE(m_subject)));
    });
    // The signal comes from the text buffer and not from the view, so the view has to keep the
    // buffer it has now.
    connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_message)), "changed", [this] {
        if (!m_refreshing)
            m_model.setMessage(messageText(m_message));
    });
    connect(m_email, "changed", [this] {
        if (!m_refreshing)
            m_model.setEmail(gtk_editable_get_text(GTK_EDITABLE(m_email)));
    });
    connect(m_code, "changed", [this] {
        if (!m_refreshing)
            m_model.setCode(gtk_editable_get_text(GTK_EDITABLE(m_code)));
    });
    connect(m_includesInfo, "notify::active", [this] {
        if (!m_refreshing)
            m_model.setIncludesInfo(gtk_switch_get_active(GTK_SWITCH(m_includesInfo)));
    });
    // Enter submits from the single-line fields only. In the message it starts a new line.
    for (auto* entry : { m_subject, m_email, m_code })
        connect(entry, "activate", [this] { activateDefault(); });
    connect(m_resend, "clicked", [this] { m_model.startResendCode(); });
    connect(m_changeEmail, "clicked", [this] { m_model.changeEmail(); });
    connect(m_cancel, "clicked", [this] {
        if (m_close)
            m_close();
    });
    connect(m_primary, "clicked", [this] { m_model.startSubmit(); });
}

// Replacing the text of an entry loses the cursor position. When the user types, the model already
// holds the same text by the time refresh runs, so the comparison leaves the entry alone and the
// cursor stays in place.
void ContactSupportForm::setEntryText(GtkWidget* entry, const std::string& text)
{
    if (text != gtk_editable_get_text(GTK_EDITABLE(entry)))
        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
}

void ContactSupportForm::refresh()
{
    // Edits are dropped for as long as this is set, so each path through the function has to reach
    // the line that clears it. An early return in between would leave the form deaf to input.
    m_refreshing = true;
    const auto& model = m_model;
    const auto kind = model.stage().kind;

    for (std::size_t index = 0; index < allSupportTopics.size(); ++index) {
        if (allSupportTopics[index] == model.topic() && adw_combo_row_get_selected(ADW_COMBO_ROW(m_topic)) != index)
            adw_combo_row_set_selected(ADW_COMBO_ROW(m_topic), static_cast<guint>(index));
    }
    setEntryText(m_subject, model.subject());
    // Compared first for the same reason as in setEntryText: the cursor would jump while the user
    // is writing.
    if (messageText(m_message) != model.message())
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_message)), model.message().c_str(), -1);

    // A bearer means that the address is already proven, so it is shown as fixed text and no email
    // field is offered.
    const bool hasBearer = model.sender().bearer.has_value();
    gtk_widget_set_visible(m_replyTo, hasBearer);
    if (hasBearer)
        adw_action_row_set_subtitle(ADW_ACTION_ROW(m_replyTo), model.sender().email.value_or("").c_str());
    gtk_widget_set_visible(m_emailRow, !hasBearer);
    // Filled even while the row is hidden, so the address is there if the sender loses its bearer
    // and the row appears. It can be edited only in the editing stage, as a code belongs to the
    // address it was sent to.
    setEntryText(m_email, model.email());
    gtk_widget_set_sensitive(m_email, kind == Kind::editing);

    const bool confirming = !hasBearer && kind == Kind::confirming;
    gtk_widget_set_visible(m_codeStep, confirming);
    gtk_label_set_text(GTK_LABEL(m_codeText), codeStepText(model).c_str());
    setEntryText(m_code, model.code());

    gtk_switch_set_active(GTK_SWITCH(m_includesInfo), model.includesInfo());
    gtk_widget_set_visible(m_info, model.includesInfo());
    if (model.includesInfo()) {
        std::string text = model.infoText();
        // Setting a label's text clears its selection, so unchanged text is left alone and the
        // user can keep a part selected for copying.
        if (text != gtk_label_get_text(GTK_LABEL(m_infoLabel)))
            gtk_label_set_text(GTK_LABEL(m_infoLabel), text.c_str());
    }

    gtk_label_set_text(GTK_LABEL(m_footer), footerText(model).c_str());

    gtk_widget_set_visible(m_problem, model.problem().has_value());
    gtk_label_set_text(GTK_LABEL(m_problem), model.problem().value_or("").c_str());

    gtk_widget_set_visible(m_spinner, model.busy());
    gtk_spinner_set_spinning(GTK_SPINNER(m_spinner), model.busy());
    gtk_button_set_label(GTK_BUTTON(m_primary), kind == Kind::confirming ? "Confirm and Send" : "Send");
    // The click handler calls startSubmit without a check of its own and relies on the button
    // being insensitive whenever the model cannot submit.
    gtk_widget_set_sensitive(m_primary, model.canSubmit());
    m_refreshing = false;

    // Focus moves only when the stage changes. On a change from editing to confirming, the code
    // field takes it once; at the next refresh the stage equals m_shownStage, so a user who has
    // moved elsewhere is not pulled back. It comes after the code row is made visible, because a
    // hidden entry cannot take focus.
    if (kind != m_shownStage) {
        m_shownStage = kind;
        if (confirming)
            focus(Field::code);
    }
}

void ContactSupportForm::focusFirstField()
{
    // A separate step from construction, since a widget can take the keyboard focus only once it
    // is inside a window.
    focus(opensInSubject(m_model) ? Field::subject : Field::message);
}

void ContactSupportForm::focus(Field field)
{
    switch (field) {
    case Field::subject:
        gtk_widget_grab_focus(m_subject);
        break;
    case Field::message:
        gtk_widget_grab_focus(m_message);
        break;
    case Field::email:
        gtk_widget_grab_focus(m_email);
        break;
    case Field::code:
        gtk_widget_grab_focus(m_code);
        break;
    }
}

void ContactSupportForm::activateDefault()
{
    // Enter in an entry bypasses the primary button and so its insensitive state too. The same
    // condition is therefore asked again here.
    if (m_model.canSubmit())
        m_model.startSubmit();
}

// Finds a widget by its GTK name, such as "support.send", comparing the characters and not the
// pointers. Gives null when no listed widget has that name, so a new widget has to be added to
// this list before it can be found.
GtkWidget* ContactSupportForm::part(const char* name) const
{
    for (auto* widget : { m_topic, m_subject, m_message, m_replyTo, m_email, m_codeStep, m_code, m_resend, m_changeEmail,
             m_includesInfo, m_infoLabel, m_footer, m_problem, m_spinner, m_cancel, m_primary }) {
        if (std::strcmp(gtk_widget_get_name(widget), name) == 0)
            return widget;
    }
    return nullptr;
}

}
