#pragma once

#include <RenderKit/ReaderView.h>

#include <optional>

typedef struct _AdwStyleManager AdwStyleManager;

namespace ostrel {

// A ReaderView whose colour scheme is the style manager's: the reader follows the desktop's
// light or dark preference (and any scheme the application forces) while this object lives.
// The inputs' own dark flag is ignored. Part of the RenderKitWebView library.
class SystemSchemeReaderView {
public:
    // Initialises libadwaita when nobody has; `controller` must outlive the view.
    explicit SystemSchemeReaderView(ReaderController& controller);
    ~SystemSchemeReaderView();
    SystemSchemeReaderView(const SystemSchemeReaderView&) = delete;
    SystemSchemeReaderView& operator=(const SystemSchemeReaderView&) = delete;

    void appear(ReaderView::Inputs inputs);
    void update(ReaderView::Inputs inputs);

    // Whether the style manager's scheme is dark right now.
    bool isDark() const;

private:
    static void darkChanged(AdwStyleManager*, void*, void* self);
    ReaderView::Inputs withScheme(ReaderView::Inputs inputs) const;

    ReaderView m_view;
    std::optional<ReaderView::Inputs> m_inputs;
    AdwStyleManager* m_manager = nullptr; // the process-wide default, not owned
    unsigned long m_handler = 0;
};

}
