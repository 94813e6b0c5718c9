#pragma once

#include <EditorKit/EditorSession.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/FileLocation.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

// The documents at the Zivodav Eror: each entry holds the editor session that moved from its pane
// to the desk, keyed by the document's pointer. One desk per document. Main thread only.
class WritingDesks {
public:
    using Table = std::map<Uuid, std::shared_ptr<EditorSession>>;

    // `finishHistorySession` ends a document's recording session at once (the history recorder's
    // finishSession); it runs when a session the pane let go of leaves the desk.
    explicit WritingDesks(std::function<void(const Uuid&)> finishHistorySession = {})
        : m_finishHistorySession(std::move(finishHistorySession))
    {
    }

    // Moves `session` to the desk; answers true, also when it is there already (nothing changes then).
    Task<bool> sendToDesk(std::shared_ptr<EditorSession> session);
    // Takes the document off the desk: the text goes back to the session's editors; a session the
    // pane let go of closes. Nothing for a document that is not at the desk.
    Task<void> closeDesk(Uuid pointer);

    // The library's paths changed: each session at the desk whose file the library now names
    // elsewhere follows it there (also one its pane let go of). `pathOf` gives the path the
    // library knows, `resolve` the document's location (throwing when it has none).
    Task<void> followMoves(std::function<std::optional<std::string>(const Uuid&)> pathOf,
        std::function<Task<FileLocation>(Uuid)> resolve);

    // The session at the desk for `pointer`, or null.
    EditorSession* session(const Uuid& pointer) const;

    // Changes once per sendToDesk or closeDesk that changes the table.
    Observable<Table> desks { Table {} };
    // A view that cannot reach the pane asks the pane holding this document's session to send it.
    Observable<std::optional<Uuid>> deskRequest { std::nullopt };

private:
    std::function<void(const Uuid&)> m_finishHistorySession;
};

}
