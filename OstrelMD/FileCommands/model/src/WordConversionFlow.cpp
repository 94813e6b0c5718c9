/*
 * Leads the user through a Word conversion: choose a file, choose a folder, convert on a worker,
 * then open the result or show a message. The dialogs, the progress display and the messages are
 * driven by observable values that this class sets. The chosen source is kept from the first
 * dialog until the run ends or the folder dialog is dismissed. Callbacks that arrive later hold
 * only a weak handle to the flow, so they do nothing once it has been destroyed.
 */
#include <FileCommands/WordConversionFlow.h>

#include <FileCommands/FileCommandPrompts.h>
#include <FileCommands/FileNames.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Task.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

Task<void> delay(Clock& clock, Duration duration)
{
    co_await sleepFor(clock, duration);
}

// Runs to its end once writing began: the flow stops it only through `stop`, which the
// conversion reads before writing, never by abandoning the worker's result.
Task<WordConversion::Outcome> conversion(WorkerPool& pool, fs::path file, fs::path folder, std::stop_token stop)
{
    // The job owns its paths and stop token, so it can go on running after the flow is gone.
    auto job = [file = std::move(file), folder = std::move(folder), stop = std::move(stop)] {
        return WordConversion::convert(file, folder, stop);
    };
    co_return co_await onWorker(pool, std::move(job));
}

}

// m_self holds a pointer to this object and is shared only with callbacks, as weak references. It
// expires with the flow, which is how a callback knows whether it may still use it.
WordConversionFlow::WordConversionFlow(FileCommandLibrary& library, WorkerPool& pool, Clock& clock, Opened opened)
    : m_library(library)
    , m_pool(pool)
    , m_clock(clock)
    , m_opened(std::move(opened))
    , m_self(std::make_shared<WordConversionFlow*>(this))
{
}

// Asks both tasks to stop but does not wait for them. A conversion that is already writing
// completes, and its result is dropped.
WordConversionFlow::~WordConversionFlow()
{
    m_conversionStop.request_stop();
    m_delayStop.request_stop();
}

void WordConversionFlow::start()
{
    choosingSource.set(true);
}

void WordConversionFlow::sourceChosen(const std::optional<fs::path>& file)
{
    // Cleared on cancel too, or the dialog would still count as open.
    choosingSource.set(false);
    if (!file)
        return;
    m_source = *file;
    // One turn of the loop first, so that the first dialog is gone before the second opens.
    MainLoop::post([self = std::weak_ptr<WordConversionFlow*>(m_self)] {
        // The flow may have been destroyed before the loop gets here.
        if (auto alive = self.lock())
            (*alive)->choosingFolder.set(true);
    });
}

void WordConversionFlow::folderChosen(const std::optional<fs::path>& folder)
{
    choosingFolder.set(false);
    // Dismissing the folder dialog drops the source as well, so the next attempt starts from the
    // beginning.
    if (!folder || !m_source) {
        m_source.reset();
        return;
    }
    run(*m_source, *folder);
}

std::optional<fs::path> WordConversionFlow::defaultFolder() const
{
    if (!m_source)
        return std::nullopt;
    return m_source->parent_path();
}

// The source name without its extension, or a neutral word while no source is chosen.
std::string WordConversionFlow::displayName() const
{
    if (!m_source)
        return "document";
    return deletingPathExtension(m_source->filename().string());
}

std::string WordConversionFlow::progressText() const
{
    return "Converting " + curlyQuoted(displayName()) + "\u2026";
}

void WordConversionFlow::run(fs::path file, fs::path folder)
{
    // Taken now, so that the final messages name this file whatever m_source holds by then.
    auto name = displayName();
    m_working = true;
    // A stop source stays stopped once asked, so each run needs a new one or a cancelled run would
    // stop the next.
    m_conversionStop = std::stop_source();
    // Progress appears only if the conversion is still running after progressDelay, so a quick one
    // does not flash it.
    m_delayStop = startDetached(delay(m_clock, progressDelay), [self = std::weak_ptr<WordConversionFlow*>(m_self)](Outcome<void>) {
        if (auto alive = self.lock(); alive && (*alive)->m_working)
            (*alive)->progressShown.set(true);
    });
    startDetached(conversion(m_pool, file, folder, m_conversionStop.get_token()),
        [self = std::weak_ptr<WordConversionFlow*>(m_self), folder, name](Outcome<WordConversion::Outcome> outcome) {
            auto alive = self.lock();
            if (!alive)
                return;
            auto* flow = *alive;
            // The result and the failure both end in reset, so the flow is ready for another
            // document either way.
            if (outcome.hasValue())
                flow->finish(outcome.value(), folder, name);
            else
                flow->fail(outcome.error(), name);
            flow->reset();
        });
}

void WordConversionFlow::finish(const WordConversion::Outcome& outcome, const fs::path& folder, const std::string& name)
{
    // The folder is added before a pointer is asked for, and the version is recorded before the
    // file is opened. By now the markdown is on disk, so a failure here is only logged, and the
    // report below is still shown.
    try {
        m_library.addRoot(folder);
        auto pointer = m_library.pointerID(outcome.markdown);
        m_library.recordConverted(pointer, outcome.text, outcome.markdown, outcome.summary());
        if (m_opened)
            m_opened(pointer);
    } catch (const std::exception& error) {
        Logger(LogCategory::open).error("Could not open the converted file: %{public}s", error.what());
    }
    if (auto text = WordConversion::notIncluded(outcome.report))
        message.set(Message { .title = "Converted " + curlyQuoted(name), .text = *text });
}

void WordConversionFlow::fail(std::exception_ptr error, const std::string& name)
{
    try {
        std::rethrow_exception(error);
    } catch (const WordConversion::Failure& failure) {
        // Stopping was the user's own wish, so it is neither logged nor shown. Cancelled below is
        // treated the same way.
        if (failure.code() == WordConversion::Failure::Code::cancelled)
            return;
        Logger(LogCategory::open).error("Word conversion failed: %{public}s", failure.what());
        message.set(Message { .title = "Could Not Convert " + curlyQuoted(name), .text = failure.errorDescription() });
    } catch (const Cancelled&) {
    } catch (const std::exception& other) {
        Logger(LogCategory::open).error("Word conversion failed: %{public}s", other.what());
        message.set(Message { .title = "Could Not Convert " + curlyQuoted(name), .text = other.what() });
    }
}

void WordConversionFlow::reset()
{
    // Cleared first, so a delay callback that still gets through finds no work running and leaves
    // the progress hidden.
    m_working = false;
    m_delayStop.request_stop();
    progressShown.set(false);
    m_source.reset();
}

// Only asks the conversion to stop, which has no effect once writing has begun. The state is
// cleared later by the completion callback, not here.
void WordConversionFlow::cancel()
{
    if (m_working)
        m_conversionStop.request_stop();
}

}
