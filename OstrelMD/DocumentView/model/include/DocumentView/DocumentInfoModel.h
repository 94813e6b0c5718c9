#pragma once

#include <DocumentView/DocumentInfoText.h>

#include <PlatformKit/Observable.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/TextStatistics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

class HistoryRecorder;
class WorkerPool;

// The numbers of the document info popover, worked out when it opens and again when the text may
// have changed; nothing is kept once it closes. Main thread only.
class DocumentInfoModel {
public:
    struct Inputs {
        FileLocation location;
        // The document's current markdown, as a call that makes it on a worker: a long text is
        // neither copied nor converted on the main loop to be counted.
        std::function<std::function<std::string()>()> text;
        // Whether the popover offers the version history (and so shows its count).
        bool offersHistory = false;
    };

    // `history` (may be null: no count) and `pool` must outlive the model.
    DocumentInfoModel(Inputs inputs, HistoryRecorder* history, WorkerPool& pool);
    ~DocumentInfoModel();
    DocumentInfoModel(const DocumentInfoModel&) = delete;
    DocumentInfoModel& operator=(const DocumentInfoModel&) = delete;

    // The popover opened: every value starts empty and is worked out afresh.
    void open();
    // The popover closed: running work is dropped.
    void close();
    // The text may have changed: statistics and version count again; old values stay until then.
    void setRevision(std::int64_t revision);

    bool isGitHub() const { return m_inputs.location.remote.has_value(); }
    bool offersHistory() const { return m_inputs.offersHistory; }

    Observable<std::optional<TextStatistics>> stats { std::nullopt };
    Observable<std::optional<FileDates>> dates { std::nullopt };
    Observable<std::optional<std::int64_t>> versionCount { std::nullopt };

private:
    void countText();
    void countVersions();
    void readDates();

    Inputs m_inputs;
    HistoryRecorder* m_history;
    WorkerPool& m_pool;
    bool m_open = false;
    std::int64_t m_revision = 0;
    std::stop_source m_statistics;
    std::stop_source m_dates;
    // Results that arrive after close() or after a newer request are dropped.
    std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
};

}
