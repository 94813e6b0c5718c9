#pragma once

#include <DocumentView/DocumentDetail.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ostrel {

// The window's banner over the loaded document: a revealer that slides the strip in while the
// reader session holds a banner. Its buttons run the pane's banner actions. Main thread.
class BannerBar {
public:
    explicit BannerBar(DocumentDetail& pane);
    ~BannerBar();
    BannerBar(const BannerBar&) = delete;
    BannerBar& operator=(const BannerBar&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_revealer.get()); }
    bool isShown() const;
    const char* text() const;
    // The buttons, in order (at most three).
    const std::vector<GtkButton*>& buttons() const { return m_buttons; }

private:
    void show(const std::optional<Banner>& banner);

    DocumentDetail& m_pane;
    GObjectPtr<GtkRevealer> m_revealer;
    GtkBox* m_row = nullptr;
    GtkImage* m_icon = nullptr;
    GtkLabel* m_label = nullptr;
    std::vector<GtkButton*> m_buttons;
    std::vector<SignalConnection> m_clicks;
    SignalConnection m_folded;
    Subscription m_banner;
    // Button actions queued on the main loop run only while the bar lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
