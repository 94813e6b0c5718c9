#pragma once

#include <Shell/OpenItem.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// Takes files, folders and links dropped on a widget (a file list, or text/uri-list as text),
// tells them apart on disk and hands them over; the drop is accepted when the handler says it
// took something. Keeps no state between drops. Main thread only; detaches itself when
// destroyed.
//
// Under OSTREL_E2E it also gives the widget's application window the action "journey-drop"
// (a list of addresses), so that end-to-end journeys can drop without a pointer device.
class FileDropTarget {
public:
    using Handler = std::function<bool(const std::vector<OpenItem>& items)>;

    FileDropTarget(GtkWidget* widget, Handler handler);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // What a drop brought, as addresses (at most kMaxOpenItems; text past 1 MiB is ignored).
    static std::vector<std::string> droppedURIs(const GValue* value);
    // Hands the addresses over as a drop would; whether they were taken.
    bool deliver(const std::vector<std::string>& uris);

    GtkDropTarget* controller() const { return m_controller.get(); }

private:
    struct JourneyHook;
    void exposeToJourneys();

    Handler m_handler;
    GObjectPtr<GtkDropTarget> m_controller;
    std::unique_ptr<JourneyHook> m_journey;
    SignalConnection m_drop;
    SignalConnection m_realized;
};

}
