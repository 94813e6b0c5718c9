#pragma once

#include <HistoryViews/HistorySettingsModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <vector>

namespace ostrel {

// The History pane's three rows ("Keep versions", "Space used", "Clear History…") as one
// preferences group for the settings window to place. Measures the history when it is made.
// Main thread only.
class HistorySettingsPane {
public:
    explicit HistorySettingsPane(HistorySettingsModel& model);
    ~HistorySettingsPane();
    HistorySettingsPane(const HistorySettingsPane&) = delete;
    HistorySettingsPane& operator=(const HistorySettingsPane&) = delete;

    // The pane's group; owned by the pane (kept alive while it lives).
    GtkWidget* widget() const { return GTK_WIDGET(m_group.get()); }
    AdwComboRow* keepRow() const { return m_keepRow; }
    GtkLabel* spaceUsedLabel() const { return m_used; }
    GtkButton* clearButton() const { return m_clear; }
    AdwMessageDialog* confirmation() const { return m_confirmation.get(); }

private:
    void update();
    void showConfirmation();

    HistorySettingsModel& m_model;
    GObjectPtr<AdwPreferencesGroup> m_group;
    AdwComboRow* m_keepRow = nullptr;
    GtkLabel* m_used = nullptr;
    GtkButton* m_clear = nullptr;
    GObjectPtr<AdwMessageDialog> m_confirmation;
    bool m_updating = false;
    std::vector<SignalConnection> m_connections;
    SignalConnection m_confirmationResponse;
    Subscription m_changes;
};

}
