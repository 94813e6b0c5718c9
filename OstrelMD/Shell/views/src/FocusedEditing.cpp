#include <Shell/FocusedEditing.h>

#include <webkit/webkit.h>

namespace ostrel {

namespace {

// The toolkit's own actions of its text controls.
const char* widgetAction(EditCommand command)
{
    switch (command) {
    case EditCommand::undo: return "text.undo";
    case EditCommand::redo: return "text.redo";
    case EditCommand::cut: return "clipboard.cut";
    case EditCommand::copy: return "clipboard.copy";
    case EditCommand::paste: return "clipboard.paste";
    case EditCommand::selectAll: return "selection.select-all";
    }
    return nullptr;
}

const char* webCommand(EditCommand command)
{
    switch (command) {
    case EditCommand::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case EditCommand::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case EditCommand::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case EditCommand::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case EditCommand::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case EditCommand::selectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    }
    return nullptr;
}

WebKitWebView* enclosingWebView(GtkWidget* widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (WEBKIT_IS_WEB_VIEW(widget))
            return WEBKIT_WEB_VIEW(widget);
    }
    return nullptr;
}

}

void runEditCommand(GtkWindow* window, EditCommand command)
{
    if (!window)
        return;
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus)
        return;
    if (auto* page = enclosingWebView(focus)) {
        webkit_web_view_execute_editing_command(page, webCommand(command));
        return;
    }
    gtk_widget_activate_action(focus, widgetAction(command), nullptr);
}

void runEditCommandInActiveWindow(GtkApplication* application, EditCommand command)
{
    runEditCommand(gtk_application_get_active_window(application), command);
}

}
