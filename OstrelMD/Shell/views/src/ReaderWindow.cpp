#include <Shell/ReaderWindow.h>

#include <Shell/ApplicationIcon.h>
#include <PlatformKit/GLibPtr.h>

#include <adwaita.h>

namespace ostrel {

namespace {

constexpr const char* applicationName = "Ostrel MD";

// The name a person knows the item by: the file's display name, else the text as given.
std::string displayName(const std::string& uri)
{
    auto file = adoptGObject(g_file_new_for_uri(uri.c_str()));
    GCharPtr name(g_file_get_basename(file.get()));
    if (!name || !g_utf8_validate(name.get(), -1, nullptr))
        return uri;
    return name.get();
}

GtkWidget* libraryBanner(const std::string& message)
{
    auto* label = gtk_label_new(message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    auto* banner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(banner, "ostrel-banner");
    gtk_widget_set_name(banner, "library.fallback");
    gtk_box_append(GTK_BOX(banner), label);
    return banner;
}

}

ReaderWindow::ReaderWindow(const ShellContext& context, std::optional<Uuid> documentID)
    : m_context(context)
    , m_model(context.readerEnvironment, documentID)
{
    const auto& info = sceneInfo(Scene::reader);
    auto* window = adw_application_window_new(context.application);
    m_window = GTK_WINDOW(window);
    gtk_window_set_default_size(m_window, info.width, info.height);
    gtk_widget_set_size_request(window, info.minimumWidth, info.minimumHeight);
    gtk_window_set_title(m_window, applicationName);

    auto* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), buildContent());
    m_splash = std::make_unique<SplashOverlayView>(m_model.splash());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_splash->widget());
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), overlay);

    m_commands = std::make_unique<CommandBinder>(G_ACTION_MAP(window), CommandScope::window, context.commandTables,
        &m_model.focusedValues());
    m_registration = context.registry.add(Scene::reader, documentID, *this);

    m_activeChanged = connectSignal(window, "notify::is-active", [this] {
        if (gtk_window_is_active(m_window))
            m_registration.activated();
    });
    m_mapped = connectSignal(window, "map", [this] { m_model.appeared(); });
    m_destroyed = connectSignal(window, "destroy", [this] {
        m_window = nullptr;
        m_registration.reset();
        if (m_context.windowDestroyed)
            m_context.windowDestroyed(this);
    });
    m_selectionChanges = m_model.documentID().observe([this](const std::optional<Uuid>& id) { m_registration.setValue(id); });
    m_receivedChanges = m_model.received().observe([this](const std::vector<std::string>& uris) { showReceived(uris); });
}

ReaderWindow::~ReaderWindow()
{
    m_destroyed.disconnect();
    // The commands leave the window's action map before the window goes.
    m_commands.reset();
    if (m_window)
        gtk_window_destroy(m_window);
}

GtkWidget* ReaderWindow::buildContent()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* header = adw_header_bar_new();
    gtk_box_append(GTK_BOX(box), header);
    if (GMenuModel* menus = gtk_application_get_menubar(m_context.application)) {
        auto* bar = gtk_popover_menu_bar_new_from_model(menus);
        gtk_widget_set_name(bar, "menubar");
        gtk_box_append(GTK_BOX(box), bar);
    }
    if (m_context.libraryMessage)
        gtk_box_append(GTK_BOX(box), libraryBanner(*m_context.libraryMessage));

    auto* status = adw_status_page_new();
    m_status = refGObject(status);
    adw_status_page_set_paintable(ADW_STATUS_PAGE(status), applicationIcon().get());
    adw_status_page_set_title(ADW_STATUS_PAGE(status), applicationName);
    gtk_widget_set_vexpand(status, TRUE);
    gtk_box_append(GTK_BOX(box), status);
    return box;
}

void ReaderWindow::present()
{
    if (m_window)
        gtk_window_present(m_window);
}

void ReaderWindow::openFromOutside(const std::vector<std::string>& uris)
{
    m_model.openFromOutside(uris);
}

void ReaderWindow::showReceived(const std::vector<std::string>& uris)
{
    if (uris.empty() || !m_window)
        return;
    std::string name = displayName(uris.back());
    gtk_window_set_title(m_window, name.c_str());
    adw_status_page_set_title(ADW_STATUS_PAGE(m_status.get()), name.c_str());
}

}
