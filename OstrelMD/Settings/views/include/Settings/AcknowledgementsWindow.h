#pragma once

#include <Settings/SettingsContext.h>

#include <PlatformKit/SignalConnection.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

// The Acknowledgements window: the works the application carries with their versions and
// licences; choosing one shows its licence texts. Main thread only.
class AcknowledgementsWindow {
public:
    // `context` must outlive the window; `destroyed` runs when the user closes it.
    AcknowledgementsWindow(const SettingsContext& context, std::function<void()> destroyed);
    ~AcknowledgementsWindow();
    AcknowledgementsWindow(const AcknowledgementsWindow&) = delete;
    AcknowledgementsWindow& operator=(const AcknowledgementsWindow&) = delete;

    GtkWindow* window() const { return m_window ? m_window->get() : nullptr; }
    void present();

    // Shows the licence page of the row at `index`, or the list again for none.
    void showLibrary(std::optional<std::size_t> index);

private:
    const SettingsContext& m_context;
    GtkWidget* m_stack = nullptr;
    GtkWidget* m_back = nullptr;
    GtkWidget* m_title = nullptr;
    GtkWidget* m_texts = nullptr;
    std::vector<SignalConnection> m_signals;
    std::unique_ptr<OwnedWindow> m_window;
};

}
