#include <Shell/FocusedEditing.h>

#include <PlatformKit/UndoManager.h>
#include <RenderKit/RichTextWebView.h>

#include <webkit/webkit.h>

#include <cstring>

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

bool isUndoStep(EditCommand command)
{
    return command == EditCommand::undo || command == EditCommand::redo;
}

// Text fields and text views keep their own undo lists, as does the rich-text editor's page;
// the reader's page edits nothing.
bool keepsOwnUndo(GtkWidget* focus, WebKitWebView* page)
{
    if (page)
        return std::strcmp(gtk_widget_get_name(GTK_WIDGET(page)), richTextEditorWidgetName) == 0;
    for (GtkWidget* widget = focus; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_TEXT(widget))
            return gtk_editable_get_editable(GTK_EDITABLE(widget));
        if (GTK_IS_TEXT_VIEW(widget))
            return gtk_text_view_get_editable(GTK_TEXT_VIEW(widget));
    }
    return false;
}

bool focusKeepsOwnUndo(GtkWindow* window)
{
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    return keepsOwnUndo(focus, focus ? enclosingWebView(focus) : nullptr);
}

void undoInWindow(UndoManager* windowUndo, EditCommand command)
{
    if (!windowUndo)
        return;
    if (command == EditCommand::undo && windowUndo->canUndo())
        windowUndo->undo();
    else if (command == EditCommand::redo && windowUndo->canRedo())
        windowUndo->redo();
}

}

void runEditCommand(GtkWindow* window, EditCommand command, UndoManager* windowUndo)
{
    if (!window)
        return;
    if (isUndoStep(command) && !focusKeepsOwnUndo(window)) {
        undoInWindow(windowUndo, command);
        return;
    }
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus)
        return;
    if (WebKitWebView* page = enclosingWebView(focus)) {
        webkit_web_view_execute_editing_command(page, webCommand(command));
        return;
    }
    gtk_widget_activate_action(focus, widgetAction(command), nullptr);
}

UndoMenuTitles undoMenuTitles(GtkWindow* window, const UndoManager* windowUndo)
{
    if (!windowUndo)
        return {};
    if (focusKeepsOwnUndo(window)) {
        // A text view tells what its list holds; a field and a page keep it to themselves.
        UndoMenuTitles titles;
        if (auto* buffer = focusedTextBuffer(window)) {
            titles.canUndo = gtk_text_buffer_get_can_undo(buffer);
            titles.canRedo = gtk_text_buffer_get_can_redo(buffer);
        }
        return titles;
    }
    return { windowUndo->undoMenuItemTitle(), windowUndo->redoMenuItemTitle(), windowUndo->canUndo(), windowUndo->canRedo() };
}

GtkTextBuffer* focusedTextBuffer(GtkWindow* window)
{
    for (GtkWidget* widget = window ? gtk_window_get_focus(window) : nullptr; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_TEXT_VIEW(widget))
            return gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    }
    return nullptr;
}

}
