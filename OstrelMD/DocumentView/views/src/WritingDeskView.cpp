/*
 * Shows the text editor of an already open session as a writing desk, with a strip of controls
 * laid over its bottom edge. The constructor looks up the editor by pointer, builds the strip
 * around it and then configures it; without a usable editor it shows a placeholder page instead.
 * The toggles only write settings, and the settings observer passes focus and fade changes on to
 * the editor and refreshes the buttons. The editor comes from the session, so the callbacks set on
 * it here must be taken off again when the view goes.
 */
#include <DocumentView/WritingDeskView.h>

#include <DocumentView/DeskSettings.h>

#include <EditorKit/SourceTextController.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>

#include <adwaita.h>

namespace ostrel {

namespace {

GtkToggleButton* stripToggle(const char* title, const char* icon, const char* tooltip)
{
    auto* toggle = GTK_TOGGLE_BUTTON(gtk_toggle_button_new());
    auto* content = adw_button_content_new();
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), title);
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), icon);
    // The content widget must stay the button's direct child: showSettings fetches it with
    // gtk_button_get_child and casts it to change the icon.
    gtk_button_set_child(GTK_BUTTON(toggle), content);
    gtk_widget_set_tooltip_text(GTK_WIDGET(toggle), tooltip);
    return toggle;
}

}

WritingDeskView::WritingDeskView(Environment environment, Uuid pointer, std::function<void()> close)
    : m_environment(std::move(environment))
    , m_pointer(pointer)
    , m_close(std::move(close))
    , m_strip(*m_environment.clock)
    , m_root(refGObject(GTK_OVERLAY(gtk_overlay_new())))
{
    gtk_widget_set_name(widget(), "writingDesk");
    gtk_widget_set_size_request(widget(), 520, 360);
    auto* session = m_environment.desks->session(pointer);
    // A missing session and a desk of another type both end as null here, and both lead to the
    // placeholder.
    m_controller = session ? dynamic_cast<SourceTextController*>(session->desk()) : nullptr;
    if (!m_controller) {
        auto* empty = adw_status_page_new();
        adw_status_page_set_title(ADW_STATUS_PAGE(empty), "Nothing at the Zivodav Eror");
        adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "input-keyboard-symbolic");
        adw_status_page_set_description(ADW_STATUS_PAGE(empty), "Open a document in the Zivodav Eror from its window.");
        gtk_overlay_set_child(m_root.get(), empty);
        // The strip's widgets are never built on this path, so code that touches them must first
        // know that m_controller is set.
        return;
    }
    buildDesk(*session);
    prepareDesk();
}

WritingDeskView::~WritingDeskView()
{
    // The handlers capture `this`, so they are disconnected before any member is destroyed.
    m_signals.clear();
    // The session may have ended or been given another desk since construction. m_controller is
    // dereferenced only if the session still hands out that same pointer; otherwise it could be
    // dangling.
    if (m_controller && m_environment.desks->session(m_pointer) && m_environment.desks->session(m_pointer)->desk() == m_controller) {
        m_controller->onEscape = nullptr;
        m_controller->onKeyTyped = nullptr;
    }
}

std::string WritingDeskView::title() const
{
    // Only the last extension is dropped: "plan.v2.md" gives "plan.v2".
    return m_controller ? m_url.stem().string() : std::string();
}

void WritingDeskView::buildDesk(EditorSession& session)
{
    m_url = session.url();
    gtk_widget_add_css_class(widget(), "view");
    gtk_overlay_set_child(m_root.get(), m_controller->widget());

    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_add_css_class(row, "osd");
    gtk_widget_add_css_class(row, "toolbar");
    gtk_widget_set_margin_bottom(row, 18);
    m_words = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(m_words), "numeric");
    gtk_widget_add_css_class(GTK_WIDGET(m_words), "dim-label");
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_words));
    auto* divider = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_widget_set_size_request(divider, -1, 16);
    gtk_widget_set_valign(divider, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(row), divider);
    m_focus = stripToggle("Focus", "find-location-symbolic", "Fade everything but the paragraph you are writing");
    m_sounds = stripToggle("Key Sounds", "audio-volume-high-symbolic", "The sound of a typewriter's keys");
    m_closeButton = GTK_BUTTON(gtk_button_new_with_label("Close"));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_focus));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_sounds));
    gtk_box_append(GTK_BOX(row), GTK_WIDGET(m_closeButton));

    m_stripRevealer = GTK_REVEALER(gtk_revealer_new());
    gtk_revealer_set_transition_type(m_stripRevealer, GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
    // GTK takes milliseconds, so the nanosecond count is divided by a million: 200,000,000 becomes
    // 200.
    gtk_revealer_set_transition_duration(m_stripRevealer, static_cast<guint>(DeskStrip::fadeDuration.count() / 1'000'000));
    gtk_revealer_set_child(m_stripRevealer, row);
    gtk_widget_set_halign(GTK_WIDGET(m_stripRevealer), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(GTK_WIDGET(m_stripRevealer), GTK_ALIGN_END);
    gtk_overlay_add_overlay(m_root.get(), GTK_WIDGET(m_stripRevealer));

    auto& settings = *m_environment.settings;
    m_signals.push_back(connectSignal(m_focus, "toggled", [this, &settings] {
        // Skips the write while showSettings is setting the buttons, since
        // gtk_toggle_button_set_active emits "toggled" too when the state changes. Only a change
        // from outside showSettings reaches the settings.
        if (!m_writingToggles)
            settings.setBool(DeskSettings::focusKey, gtk_toggle_button_get_active(m_focus));
    }));
    m_signals.push_back(connectSignal(m_sounds, "toggled", [this, &settings] {
        if (!m_writingToggles)
            settings.setBool(DeskSettings::soundsKey, gtk_toggle_button_get_active(m_sounds));
    }));
    m_signals.push_back(connectSignal(m_closeButton, "clicked", [this] {
        if (m_close)
            m_close();
    }));
    auto* motion = gtk_event_controller_motion_new();
    m_signals.push_back(connectSignal(motion, "motion", [this] { pointerMoved(); }));
    m_signals.push_back(connectSignal(motion, "leave", [this] { pointerMoved(); }));
    // The widget takes ownership of the controller, so it is not released here.
    gtk_widget_add_controller(widget(), motion);

    m_wordCount = session.wordCount().observe([this](const std::optional<int>& words) { gtk_label_set_text(m_words, deskWordCount(words).c_str()); });
    gtk_label_set_text(m_words, deskWordCount(session.wordCount().get()).c_str());
    // A zero duration makes the strip take its initial state at once; the real duration is put
    // back before the observer below can start a fade.
    gtk_revealer_set_transition_duration(m_stripRevealer, 0);
    gtk_revealer_set_reveal_child(m_stripRevealer, m_strip.shown.get());
    gtk_revealer_set_transition_duration(m_stripRevealer, static_cast<guint>(DeskStrip::fadeDuration.count() / 1'000'000));
    m_shown = m_strip.shown.observe([this](bool shown) { gtk_revealer_set_reveal_child(m_stripRevealer, shown); });
    // Changes made elsewhere, such as in another window, take the same route as a click on a
    // toggle. The sounds key needs no branch, as nothing on the editor depends on it; showSettings
    // updates its button and icon.
    m_settingsChanged = settings.observeAll([this](std::string_view key) {
        if (key == DeskSettings::focusKey)
            m_controller->setFocusesParagraph(m_environment.settings->boolValue(DeskSettings::focusKey, false));
        else if (key == DeskSettings::focusFadeKey)
            m_controller->setFadedOpacity(m_environment.settings->doubleValue(DeskSettings::focusFadeKey, DeskSettings::defaultFocusFade));
        showSettings();
    });
    showSettings();
}

void WritingDeskView::prepareDesk()
{
    auto& settings = *m_environment.settings;
    m_controller->setFaceName(std::string("CourierPrime-Regular"));
    m_controller->setColumnCharacters(70);
    m_controller->setCentresLine(true);
    // The observer set up in buildDesk reacts only to changes, so the stored fade and focus values
    // are applied once here.
    m_controller->setFadedOpacity(settings.doubleValue(DeskSettings::focusFadeKey, DeskSettings::defaultFocusFade));
    m_controller->setFocusesParagraph(settings.boolValue(DeskSettings::focusKey, false));
    m_controller->onEscape = [this] {
        // The close may destroy this view and the editor's callback with it: run it afterwards.
        MainLoop::post([close = m_close] {
            if (close)
                close();
        });
        return true;
    };
    if (!m_player) {
        // Without a factory the player is still created, with a null output.
        auto output = m_environment.makeSoundOutput ? m_environment.makeSoundOutput() : nullptr;
        m_player = std::make_unique<TypewriterSounds>(m_environment.soundsFolder, std::move(output), settings);
    }
    // The player is captured as a raw pointer owned by this view. The destructor body clears the
    // callback while m_player still exists, provided the session still has this editor.
    m_controller->onKeyTyped = [player = m_player.get()](KeySound kind) { player->playIfEnabled(kind); };
    gtk_widget_grab_focus(m_controller->widget());
    // Comes last, when buildDesk has already connected the revealer to m_strip.shown.
    m_strip.showStrip();
}

void WritingDeskView::showSettings()
{
    const bool sounds = DeskSettings::sounds(*m_environment.settings);
    // Held true around both calls so that showing stored values does not write them back and set
    // off the observer again.
    m_writingToggles = true;
    gtk_toggle_button_set_active(m_focus, m_environment.settings->boolValue(DeskSettings::focusKey, false));
    gtk_toggle_button_set_active(m_sounds, sounds);
    m_writingToggles = false;
    auto* content = gtk_button_get_child(GTK_BUTTON(m_sounds));
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), sounds ? "audio-volume-high-symbolic" : "audio-volume-muted-symbolic");
}

}
