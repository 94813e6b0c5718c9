#pragma once

#include <FileCommands/FileCommandLibrary.h>
#include <FileCommands/WordConversion.h>
#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/WorkerPool.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// From a request to convert a Word document to the converted markdown file open in the window:
// asks for the Word file, then for the folder, converts on a worker with a progress sheet shown
// only after 0.4 seconds, then registers the file, records it as a converted version and opens
// it, telling the user what the markdown does not carry. Failures are shown and logged; a
// cancelled conversion ends silently. Main thread; one per reader window.
class WordConversionFlow {
public:
    struct Message {
        Uuid id = Uuid::random();
        std::string title;
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };

    static constexpr Duration progressDelay = std::chrono::milliseconds(400);
    static constexpr const char* sourceMessage = "Choose a Word document to convert to markdown.";
    static constexpr const char* folderMessage = "Choose the folder for the markdown file. Pictures go in a folder beside it.";
    static constexpr const char* folderButton = "Convert Here";

    using Opened = std::function<void(const Uuid& pointer)>;

    WordConversionFlow(FileCommandLibrary& library, WorkerPool& pool, Clock& clock, Opened opened);
    ~WordConversionFlow();
    WordConversionFlow(const WordConversionFlow&) = delete;
    WordConversionFlow& operator=(const WordConversionFlow&) = delete;

    // The window asks for a conversion.
    void start();

    Observable<bool> choosingSource { false };
    Observable<bool> choosingFolder { false };
    Observable<bool> progressShown { false };
    Observable<std::optional<Message>> message;
    const std::optional<std::filesystem::path>& source() const { return m_source; }
    bool isWorking() const { return m_working; }

    // The answers of the two choosers (none: closed without a choice).
    void sourceChosen(const std::optional<std::filesystem::path>& file);
    void folderChosen(const std::optional<std::filesystem::path>& folder);
    // Where the folder chooser opens: the Word file's folder.
    std::optional<std::filesystem::path> defaultFolder() const;
    // The Cancel button of the progress sheet.
    void cancel();
    void dismissMessage() { message.set(std::nullopt); }

    // The Word file's name without its extension, or "document".
    std::string displayName() const;
    // "Converting “Report”…"
    std::string progressText() const;

private:
    void run(std::filesystem::path file, std::filesystem::path folder);
    void finish(const WordConversion::Outcome& outcome, const std::filesystem::path& folder, const std::string& name);
    void fail(std::exception_ptr error, const std::string& name);
    void reset();

    FileCommandLibrary& m_library;
    WorkerPool& m_pool;
    Clock& m_clock;
    Opened m_opened;
    std::optional<std::filesystem::path> m_source;
    bool m_working = false;
    std::stop_source m_conversionStop;
    std::stop_source m_delayStop;
    std::shared_ptr<WordConversionFlow*> m_self;
};

}
