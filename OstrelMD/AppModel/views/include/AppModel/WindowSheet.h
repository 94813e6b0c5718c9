#pragma once

#include <AppModel/AttachedSheet.h>
#include <AppModel/ModelProperty.h>
#include <AppModel/SheetRequest.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// Presents the sheet requests of one kind, stored in the shared model, on one window: of all
// the windows observing the request, the first that is active when it arrives (or becomes
// active while it is pending) takes it and only that one shows the sheet. Dismissing the sheet,
// closing the window or destroying this object clears the request for everyone.
// `Item` has an `id` and equality. Main thread only.
template<class Item>
class WindowSheet {
public:
    // Builds the sheet's content for an item; its buttons end the sheet through `dismiss`.
    using Builder = std::function<GtkWidget*(const Item& item, std::function<void()> dismiss)>;

    // `request` (a property of the model) must outlive this object.
    WindowSheet(GtkWindow* parent, ModelProperty<SheetRequest<Item>>& request, Builder build)
        : m_parent(parent)
        , m_request(request)
        , m_build(std::move(build))
        , m_inUse(gtk_window_is_active(parent))
    {
        m_requestChanges = m_request.observe([this](const SheetRequest<Item>& value) { requestChanged(value); });
        m_activeChanges = connectSignal(parent, "notify::is-active", [this] { setInUse(gtk_window_is_active(m_parent)); });
        // A window others still hold is unrealized when it closes, not destroyed.
        m_parentUnrealized = connectSignal(parent, "unrealize", [this] { windowGone(); });
        m_parentGone = connectSignal(parent, "destroy", [this] { windowGone(); });
        // Once when shown: a request may be waiting.
        m_seenItem = itemID(m_request.get());
        update([this](SheetRequest<Item>& value) { value.claim(m_window, m_inUse); });
        present();
    }

    ~WindowSheet() { windowGone(); }
    WindowSheet(const WindowSheet&) = delete;
    WindowSheet& operator=(const WindowSheet&) = delete;

    // This presenter's window identity.
    const Uuid& window() const { return m_window; }
    bool isShowing() const { return m_sheet != nullptr; }
    // The shown sheet's window, or null.
    GtkWindow* sheetWindow() const { return m_sheet ? m_sheet->window() : nullptr; }

    // The window became active or inactive (the window's own notification calls this).
    void setInUse(bool inUse)
    {
        if (inUse == m_inUse)
            return;
        m_inUse = inUse;
        update([this](SheetRequest<Item>& value) { value.claim(m_window, m_inUse); });
    }

private:
    using ItemID = decltype(std::declval<Item>().id);

    static std::optional<ItemID> itemID(const SheetRequest<Item>& value)
    {
        if (!value.item)
            return std::nullopt;
        return value.item->id;
    }

    // Writes the request back only when the mutation changed it, so no one hears of a no-op.
    template<class Mutation>
    void update(Mutation&& mutation)
    {
        auto copy = m_request.get();
        std::forward<Mutation>(mutation)(copy);
        if (!(copy == m_request.get()))
            m_request.set(std::move(copy));
    }

    void requestChanged(const SheetRequest<Item>& value)
    {
        auto identity = itemID(value);
        if (identity != m_seenItem) {
            m_seenItem = identity;
            update([this](SheetRequest<Item>& request) { request.claim(m_window, m_inUse); });
        }
        present();
    }

    // Shows the sheet while this window holds the request, and only then.
    void present()
    {
        auto item = m_request.get().itemFor(m_window);
        if (!item) {
            m_sheet.reset();
            m_shownItem.reset();
            return;
        }
        if (m_sheet && m_shownItem == item->id)
            return;
        m_sheet.reset();
        m_shownItem = item->id;
        auto dismissed = [this] { update([this](SheetRequest<Item>& request) { request.release(m_window); }); };
        auto sheet = std::make_unique<AttachedSheet>(m_parent, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), dismissed);
        sheet->setContent(m_build(*item, sheet->dismissFunction()));
        m_sheet = std::move(sheet);
    }

    void windowGone()
    {
        if (m_gone)
            return;
        m_gone = true;
        m_requestChanges.reset();
        m_sheet.reset();
        update([this](SheetRequest<Item>& request) { request.release(m_window); });
    }

    GtkWindow* m_parent;
    ModelProperty<SheetRequest<Item>>& m_request;
    Builder m_build;
    const Uuid m_window = Uuid::random();
    bool m_inUse;
    bool m_gone = false;
    std::optional<ItemID> m_seenItem;
    std::optional<ItemID> m_shownItem;
    std::unique_ptr<AttachedSheet> m_sheet;
    Subscription m_requestChanges;
    SignalConnection m_activeChanges;
    SignalConnection m_parentUnrealized;
    SignalConnection m_parentGone;
};

}
