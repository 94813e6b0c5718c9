#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The application that opens markdown files, through GIO's default-application lists
// (mimeapps.list): which one it is, whether it is this application, and the request to become
// it. Main thread only.
class DefaultApp {
public:
    // The types claimed, in order; the first decides which application is the default.
    static std::span<const std::string_view> contentTypes();

    // `desktopID` is this application's desktop-file id.
    explicit DefaultApp(std::string desktopID = "org.ostrelmd.OstrelMD.desktop");

    struct Handler {
        // The desktop-file id ("org.gnome.TextEditor.desktop").
        std::string id;
        std::string displayName;
    };

    // The application that opens the first claimed type; empty when none is registered.
    std::optional<Handler> currentHandler() const;
    // Whether the current handler's desktop-file id starts with this application's identifier.
    bool isDefault() const;
    // Makes this application the default for every claimed type, one after another; a type
    // that cannot be set is logged and the others are still tried. Whether it worked is asked
    // afresh.
    bool makeDefault() const;

    // The row's text for the handler: "Ostrel MD" when it is this application, else its name
    // with every ".app" removed, else "No app".
    static std::string handlerText(bool isDefault, const std::optional<std::string>& name);
    // The note under the row: where files opened in the file manager go, which is this
    // application only while it is the handler.
    static std::string_view noteText(bool isDefault);

private:
    std::string m_desktopID;
};

// The settings row's state: the handler's name, whether it is this application, and whether a
// request runs. It starts naming this application, so no button flashes up before the first
// refresh.
class DefaultAppRowModel {
public:
    explicit DefaultAppRowModel(const DefaultApp& app)
        : m_app(app)
    {
    }

    void refresh();
    // Runs the request and refreshes; `asking()` is true meanwhile.
    void makeDefault();

    const std::optional<std::string>& name() const { return m_name; }
    bool isDefault() const { return m_isDefault; }
    bool asking() const { return m_asking; }
    std::string handlerText() const { return DefaultApp::handlerText(m_isDefault, m_name); }
    bool showsButton() const { return !m_isDefault; }
    std::string_view noteText() const { return DefaultApp::noteText(m_isDefault); }

private:
    const DefaultApp& m_app;
    std::optional<std::string> m_name;
    bool m_isDefault = true;
    bool m_asking = false;
};

}
