/*
 * Shows an empty window for a scene: a header bar over a blank box, sized by the scene's info. The
 * window is entered in the context's registry and leaves it when the toolkit destroys it. The
 * object can outlive its toolkit window, so present and the destructor test m_window first.
 */
#include <Shell/PlaceholderWindow.h>

#include <adwaita.h>

#include <algorithm>
#include <string>

namespace ostrel {

namespace {

constexpr int placeholderWidth = 460;
constexpr int placeholderHeight = 360;

}

PlaceholderWindow::PlaceholderWindow(const ShellContext& context, Scene scene, std::optional<Uuid> value)
    : m_context(context)
{
    const auto& info = sceneInfo(scene);
    auto* window = adw_window_new();
    m_window = GTK_WINDOW(window);
    gtk_window_set_application(m_window, context.application);
    std::string title(info.title);
    gtk_window_set_title(m_window, title.c_str());

    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), adw_header_bar_new());
    auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(content, TRUE);
    gtk_widget_set_size_request(content, info.minimumWidth, info.minimumHeight);
    gtk_box_append(GTK_BOX(box), content);
    adw_window_set_content(ADW_WINDOW(window), box);

    switch (info.sizing) {
    case SceneSizing::defaultSize:
        gtk_window_set_default_size(m_window, info.width, info.height);
        break;
    case SceneSizing::content:
        // As large as the content, which fixes its own width where the scene gives one. The
        // empty content stands at a readable size until the real one arrives.
        gtk_window_set_resizable(m_window, FALSE);
        // Replaces the minimum size requested above. A scene with width 0 and minimum height 200
        // gets 460 by 360; a minimum height of 500 is kept.
        gtk_widget_set_size_request(content, info.width > 0 ? info.width : placeholderWidth,
            std::max(info.minimumHeight, placeholderHeight));
        break;
    case SceneSizing::toolkit:
        break;
    }

    m_registration = context.registry.add(scene, value, *this);
    // The pointer and registration are cleared before windowDestroyed runs, so the callback finds
    // the window already gone.
    m_destroyed = connectSignal(window, "destroy", [this] {
        m_window = nullptr;
        m_registration.reset();
        if (m_context.windowDestroyed)
            m_context.windowDestroyed(this);
    });
}

PlaceholderWindow::~PlaceholderWindow()
{
    // Disconnected first, or destroying the window would run the handler on a half-destroyed
    // object.
    m_destroyed.disconnect();
    if (m_window)
        gtk_window_destroy(m_window);
}

void PlaceholderWindow::present()
{
    if (m_window)
        gtk_window_present(m_window);
}

}
