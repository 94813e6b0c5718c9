#pragma once

#include <RenderKit/ReaderAppearance.h>
#include <RenderKit/RichTextController.h>

#include <optional>
#include <stop_token>

namespace ostrel {

// Keeps a rich-text controller's page in step with the reader appearance and the window's
// colour scheme while the editor is on screen. Owns nothing: the controller, its web view and
// its text belong to the editor session and outlive this object. Display-free;
// RichTextEditorView feeds it the style manager's colour scheme on screen.
class RichTextEditor {
public:
    // `controller` must outlive the editor.
    RichTextEditor(RichTextController& controller, ReaderAppearance appearance);
    ~RichTextEditor();
    RichTextEditor(const RichTextEditor&) = delete;
    RichTextEditor& operator=(const RichTextEditor&) = delete;

    // The view came on screen: the appearance task runs with the current colour scheme.
    void appear(bool dark);
    // The view left the screen: a running appearance task is cancelled.
    void disappear();
    // A new appearance or colour scheme: the task runs again only when either differs from the
    // last one while on screen (a task still running for the old one is cancelled first).
    void update(ReaderAppearance appearance, bool dark);

    const ReaderAppearance& appearance() const { return m_appearance; }

private:
    struct Key {
        ReaderAppearance appearance;
        bool dark = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    void run();

    RichTextController& m_controller;
    ReaderAppearance m_appearance;
    std::optional<Key> m_key; // set while on screen
    std::optional<std::stop_source> m_task;
};

}
