#include <Shell/FocusedEditing.h>

#include <PlatformKit/UndoManager.h>
#include <Shell/MenuBarRelease.h>
#include <RenderKit/RichTextWebView.h>
#include <RenderKit/WebKitLibrary.h>

#include <webkit/webkit.h>

#include <chrono>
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
    // Asking for WebKit's type would open the library; no web view exists before it is open.
    if (!WebKitLibrary::isOpen())
        return nullptr;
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

// When a text buffer last changed, kept on the buffer by a handler put there the first time it
// is weighed: when its view takes the focus, before anything is typed into it.
struct LastEdit {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::min();
};

std::chrono::steady_clock::time_point lastEdit(GtkTextBuffer* buffer)
{
    static const GQuark key = g_quark_from_static_string("ostrel-last-edit");
    auto* edit = static_cast<LastEdit*>(g_object_get_qdata(G_OBJECT(buffer), key));
    if (!edit) {
        edit = new LastEdit;
        g_object_set_qdata_full(G_OBJECT(buffer), key, edit, [](gpointer data) { delete static_cast<LastEdit*>(data); });
        g_signal_connect(buffer, "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
            static_cast<LastEdit*>(data)->at = std::chrono::steady_clock::now();
        }), edit);
    }
    return edit->at;
}

// A control edited before the window's newest step (a move, a rename, a trash) leaves that
// step to the window: the menu and the keys undo what was done last, as one list would.
bool windowStepIsNewer(std::chrono::steady_clock::time_point edited, bool hasOwnUndo, const UndoManager* windowUndo,
    EditCommand command)
{
    if (!windowUndo)
        return false;
    auto step = command == EditCommand::undo ? windowUndo->undoStepTime() : windowUndo->redoStepTime();
    if (!step)
        return false;
    if (*step > edited)
        return true;
    // Typing after it would have cleared a redo from one list; an undo stays next in line once the
    // text has nothing of its own to undo.
    return command == EditCommand::undo && !hasOwnUndo;
}

RichTextController* richTextEditorOf(WebKitWebView* page)
{
    if (!page || std::strcmp(gtk_widget_get_name(GTK_WIDGET(page)), richTextEditorWidgetName) != 0)
        return nullptr;
    return RichTextWebView::controllerOf(GTK_WIDGET(page));
}

// Text fields and text views keep their own undo lists, as does the rich-text editor's page;
// the reader's page edits nothing.
bool keepsOwnUndo(GtkWidget* focus, WebKitWebView* page, const UndoManager* windowUndo, EditCommand command)
{
    if (page) {
        auto* editor = richTextEditorOf(page);
        return editor && !windowStepIsNewer(editor->lastEditAt(), editor->pageCanUndo(), windowUndo, command);
    }
    for (GtkWidget* widget = focus; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_TEXT(widget))
            return gtk_editable_get_editable(GTK_EDITABLE(widget));
        if (GTK_IS_TEXT_VIEW(widget)) {
            auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            return gtk_text_view_get_editable(GTK_TEXT_VIEW(widget))
                && !windowStepIsNewer(lastEdit(buffer), gtk_text_buffer_get_can_undo(buffer), windowUndo, command);
        }
    }
    return false;
}

bool focusKeepsOwnUndo(GtkWindow* window, const UndoManager* windowUndo, EditCommand command)
{
    GtkWidget* focus = MenuBarRelease::focusOutsideBar(window);
    return keepsOwnUndo(focus, focus ? enclosingWebView(focus) : nullptr, windowUndo, command);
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
    if (isUndoStep(command) && !focusKeepsOwnUndo(window, windowUndo, command)) {
        undoInWindow(windowUndo, command);
        return;
    }
    GtkWidget* focus = MenuBarRelease::focusOutsideBar(window);
    if (!focus)
        return;
    if (WebKitWebView* page = enclosingWebView(focus)) {
        // The editing page keeps its own history; the browser's list misses the steps it makes itself.
        if (auto* editor = richTextEditorOf(page); editor && isUndoStep(command)) {
            startDetached(command == EditCommand::undo ? editor->undo() : editor->redo());
            return;
        }
        webkit_web_view_execute_editing_command(page, webCommand(command));
        return;
    }
    gtk_widget_activate_action(focus, widgetAction(command), nullptr);
}

bool undoKeyForWindow(GtkWindow* window, EditCommand command, UndoManager* windowUndo)
{
    if (!isUndoStep(command) || !windowUndo || focusKeepsOwnUndo(window, windowUndo, command))
        return false;
    undoInWindow(windowUndo, command);
    return true;
}

UndoMenuTitles undoMenuTitles(GtkWindow* window, const UndoManager* windowUndo)
{
    if (!windowUndo)
        return {};
    // A text view and the rich-text editor's page tell what their own lists hold; a field keeps
    // it to itself.
    UndoMenuTitles titles;
    auto* buffer = focusedTextBuffer(window);
    auto* page = buffer ? nullptr : focusedRichTextEditor(window);
    if (!focusKeepsOwnUndo(window, windowUndo, EditCommand::undo)) {
        titles.undo = windowUndo->undoMenuItemTitle();
        titles.canUndo = windowUndo->canUndo();
    } else if (buffer) {
        titles.canUndo = gtk_text_buffer_get_can_undo(buffer);
    } else if (page) {
        titles.canUndo = page->pageCanUndo();
    }
    if (!focusKeepsOwnUndo(window, windowUndo, EditCommand::redo)) {
        titles.redo = windowUndo->redoMenuItemTitle();
        titles.canRedo = windowUndo->canRedo();
    } else if (buffer) {
        titles.canRedo = gtk_text_buffer_get_can_redo(buffer);
    } else if (page) {
        titles.canRedo = page->pageCanRedo();
    }
    return titles;
}

RichTextController* focusedRichTextEditor(GtkWindow* window)
{
    GtkWidget* focus = MenuBarRelease::focusOutsideBar(window);
    return focus ? richTextEditorOf(enclosingWebView(focus)) : nullptr;
}

GtkTextBuffer* focusedTextBuffer(GtkWindow* window)
{
    for (GtkWidget* widget = MenuBarRelease::focusOutsideBar(window); widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_TEXT_VIEW(widget))
            return gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    }
    return nullptr;
}

}
