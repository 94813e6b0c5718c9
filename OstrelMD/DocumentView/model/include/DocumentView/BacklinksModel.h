#pragma once

#include <AppModel/LibraryDocument.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace ostrel {

class AppModel;

// The "Backlinks" section of the outline: which library documents link to the shown one. The
// answer is worked out 0.4 s after the document (or a refresh) last changed, so switching
// documents quickly scans once. Main thread only; the model must outlive it.
class BacklinksModel {
public:
    static constexpr Duration delay = std::chrono::milliseconds(400);

    // The documents that may link to the shown one: the library's Home documents.
    using Candidates = std::function<std::vector<LibraryDocument>()>;
    using Open = std::function<void(const Uuid&)>;

    // What the section shows.
    struct Answer {
        // The last answer, for `foundFor`.
        std::optional<std::vector<LibraryDocument>> found;
        std::optional<Uuid> foundFor;
    };

    // None for `candidates`: the Home documents of `model`.
    BacklinksModel(AppModel& model, Clock& clock, Candidates candidates = {});
    ~BacklinksModel();
    BacklinksModel(const BacklinksModel&) = delete;
    BacklinksModel& operator=(const BacklinksModel&) = delete;

    // The shown document; a change starts a new computation (while the section is shown).
    void setPointer(std::optional<Uuid> pointer);
    const std::optional<Uuid>& pointer() const { return m_pointer; }
    // The section is on screen: computes for the current document.
    void appear();
    void disappear();
    // The window came to the front again: computes once more.
    void sceneBecameActive();

    // False for a GitHub file and for no document: the section is absent then.
    bool hasSection() const;
    // The answer belongs to the shown document; until then a progress indicator stands in.
    bool isCurrent() const;
    // The documents linking here; empty unless isCurrent().
    std::vector<LibraryDocument> documents() const;
    // Notifies on every new answer.
    Observable<Answer>& answer() { return m_answer; }
    int refresh() const { return m_refresh; }

    // Opens a listed document: its own pointer, or for a file inside a watched folder the pointer
    // the library gives it (registering it when it has none). A failure is logged and opens nothing.
    void choose(const LibraryDocument& document, const Open& open);

private:
    void restart();

    AppModel& m_model;
    Clock& m_clock;
    Candidates m_candidates;
    std::optional<Uuid> m_pointer;
    int m_refresh = 0;
    bool m_shown = false;
    Observable<Answer> m_answer { Answer {}, NotifyOn::everyWrite };
    std::stop_source m_computation;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
