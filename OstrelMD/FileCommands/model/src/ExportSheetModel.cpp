/*
 * Carries one export from the choice of format to the saved file, with phase as the state that the
 * texts and the save steps read. startExport runs makeFile detached; makeFile writes into the
 * folder held by m_folder, and finish turns the outcome into a phase and raises saving. saveTo
 * then copies the file out, or saveCancelled drops it. The offered file lives inside that folder,
 * so it must be read before removeFolder runs. Callbacks that may arrive late lock m_alive before
 * they touch the model or pass on a reply.
 */
#include <FileCommands/ExportSheetModel.h>

#include <PlatformKit/FileDisplayText.h>

#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/FileError.h>
#include <RenderKit/PaperSize.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// The whole file, or FileError.
std::string readWhole(const fs::path& file)
{
    // An open that fails without setting errno is reported as ENOENT. An empty file is no error
    // and gives an empty string.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw FileError::fromErrno(errno ? errno : ENOENT, FileOperation::read, file);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream is tested only afterwards; a full disk may show
    // itself no earlier than this. A failed open also ends in the test below.
    out.close();
    if (!out)
        throw FileError::fromErrno(errno ? errno : EIO, FileOperation::write, file);
}

}

void ExportedFile::write(const fs::path& destination) const
{
    // Without a url there is nothing to copy, which is reported as a missing file. The source is
    // read whole before writeFileAtomically is entered, so an unreadable source fails before the
    // destination is involved.
    if (!url)
        throw FileError(FileErrorCode::noSuchFile, destination);
    writeFileAtomically(destination, readWhole(*url), 0644);
}

ExportSheetModel::ExportSheetModel(ExportRequest request, Environment environment)
    : m_request(std::move(request))
    , m_environment(std::move(environment))
{
    // A null pool means the shared one. renderedBytes dereferences the pointer for Word export, so
    // it has to be set from here on.
    if (!m_environment.pool)
        m_environment.pool = &WorkerPool::shared();
}

ExportSheetModel::~ExportSheetModel()
{
    *m_alive = false;
    m_work.request_stop();
    removeFolder();
}

void ExportSheetModel::appear() { format.set(m_request.format); }

void ExportSheetModel::selectFormat(ExportFormat chosen)
{
    // Choosing the same format again keeps the present phase, and with it a message such as a
    // failure. A different format goes back to choosing, whose status text is empty.
    if (chosen == format.get())
        return;
    format.set(chosen);
    phase.set(Phase::choosing());
}

std::string ExportSheetModel::sheetTitle() const { return "Export \u201C" + m_request.location.displayName + "\u201D"; }

// Builds the line from phase and format together. In the ready phase the file is the one in the
// export folder, in the saved phase it is the destination the user picked, so the two names can
// differ.
std::string ExportSheetModel::statusText() const
{
    const Phase& now = phase.get();
    std::string name(title(format.get()));
    switch (now.kind) {
    case Phase::Kind::choosing:
        return {};
    case Phase::Kind::exporting:
        return "Exporting " + name + "\u2026";
    case Phase::Kind::ready:
        return "Choose where to save " + fileDisplayText(now.file.filename().string()) + ".";
    case Phase::Kind::saved:
        return "Exported " + fileDisplayText(now.file.filename().string()) + ".";
    case Phase::Kind::unsaved:
        return "Nothing was exported: saving was cancelled.";
    case Phase::Kind::failed:
        return "Could not export " + name + ". " + now.message;
    }
    return {};
}

std::string ExportSheetModel::progressText() const
{
    const auto& now = progress.get();
    if (phase.get().kind != Phase::Kind::exporting || !now || now->count <= 0)
        return {};
    // The drawn number is capped at the count: 5 drawn of 4 reads "4 of 4 diagrams drawn".
    return std::to_string(std::min(now->drawn, now->count)) + " of " + std::to_string(now->count) + " diagrams drawn";
}

std::optional<double> ExportSheetModel::progressFraction() const
{
    const auto& now = progress.get();
    // Gives no fraction outside an export or before a positive count is known, which also keeps
    // the division below away from zero.
    if (phase.get().kind != Phase::Kind::exporting || !now || now->count <= 0)
        return std::nullopt;
    // With 3 of 4 drawn this gives 0.75; a report beyond the count stays at 1.0.
    return std::clamp(static_cast<double>(now->drawn) / now->count, 0.0, 1.0);
}

std::optional<std::string> ExportSheetModel::proposedFileName() const
{
    if (phase.get().kind != Phase::Kind::ready)
        return std::nullopt;
    return phase.get().file.filename().string();
}

void ExportSheetModel::startExport()
{
    // Has to come before removeFolder: a running makeFile is using that folder. m_working stays
    // true until finish clears it.
    if (m_working)
        return;
    // The file of an earlier export is no longer offered.
    removeFolder();
    progress.set(std::nullopt);
    phase.set(Phase::exporting());
    m_working = true;
    // Drops a stop request left by an earlier run. Were the task to complete before startDetached
    // returned, finish would read this source rather than the old one.
    m_work = std::stop_source();
    std::weak_ptr<bool> alive = m_alive;
    auto stop = startDetached(makeFile(format.get()), [this, alive](Outcome<fs::path> outcome) {
        if (alive.lock())
            finish(std::move(outcome));
    });
    m_work = std::move(stop);
}

// Receives the outcome of makeFile, clears the running state and sorts the result: a file becomes
// ready, Cancelled returns to choosing, any other standard exception becomes failed with its
// message. Each path that offers no file also removes the folder.
void ExportSheetModel::finish(Outcome<fs::path> outcome)
{
    m_working = false;
    progress.set(std::nullopt);
    bool cancelled = m_work.stop_requested();
    try {
        fs::path file = std::move(outcome).value();
        // A stop can be requested after the file was already made. The file is then dropped and no
        // save is offered.
        if (cancelled) {
            removeFolder();
            return;
        }
        // The phase is set before saving, because proposedFileName answers only in the ready phase
        // and whoever reacts to saving may ask for the name at once.
        phase.set(Phase::ready(file));
        saving.set(true);
    } catch (const Cancelled&) {
        removeFolder();
        phase.set(Phase::choosing());
    } catch (const std::exception& error) {
        removeFolder();
        phase.set(Phase::failed(error.what()));
    }
}

void ExportSheetModel::cancel()
{
    m_work.request_stop();
    removeFolder();
    if (onDismiss)
        onDismiss();
}

// Copies the ready file to the destination. Returns nullopt on success, otherwise the message that
// also goes into the failed phase. Called in a phase other than ready, it passes no url on, so the
// write throws and the call ends as a failure too.
std::optional<std::string> ExportSheetModel::saveTo(const fs::path& destination)
{
    saving.set(false);
    ExportedFile file { phase.get().kind == Phase::Kind::ready ? std::optional(phase.get().file) : std::nullopt };
    try {
        file.write(destination);
    } catch (const std::exception& error) {
        // Export again makes a new file; this one is offered no more.
        removeFolder();
        phase.set(Phase::failed(error.what()));
        return std::string(error.what());
    }
    // Only now may the folder go, since the write above reads its source from there.
    removeFolder();
    phase.set(Phase::saved(destination));
    if (onDismiss)
        onDismiss();
    return std::nullopt;
}

void ExportSheetModel::saveCancelled()
{
    saving.set(false);
    // Only a ready file can become unsaved; a cancel that arrives after saveTo leaves the saved or
    // failed phase as it is.
    if (phase.get().kind != Phase::Kind::ready)
        return;
    removeFolder();
    phase.set(Phase::unsaved());
}

// Stops the work and removes the folder as cancel does, but without calling onDismiss.
void ExportSheetModel::close()
{
    m_work.request_stop();
    removeFolder();
}

void ExportSheetModel::removeFolder()
{
    // Resetting after the removal makes a second call do nothing, so the many callers need not
    // know whether a folder exists.
    if (m_folder) {
        m_folder->remove();
        m_folder.reset();
    }
}

std::string ExportSheetModel::sourceBytes(const FileLocation& location, const std::optional<std::string>& bytes)
{
    // Bytes held in the request are used only for a remote document. A local file is read from
    // disk again under its scope's access, even if the request carries bytes.
    if (location.remote && bytes)
        return *bytes;
    auto data = Bookmarks::withAccess(location.scopeURL, [&] { return CoordinatedFile::read(location.url); });
    return std::string(data.begin(), data.end());
}

Task<std::string> ExportSheetModel::renderedBytes(ExportRendering& renderer, ExportFormat chosen, const std::string& baseName)
{
    // Loading consumes the document, so it gets a copy; m_request must stay whole for the Word
    // branch below and for a further export.
    ReaderDocument document = m_request.document;
    co_await renderer.load(std::move(document), renderTimeout);
    auto stop = co_await currentStopToken();
    // A stop requested while the document loaded ends the work here, before the costly output step
    // starts.
    if (stop.stop_requested())
        throw Cancelled();
    switch (chosen) {
    case ExportFormat::html:
        co_return co_await renderer.html(baseName);
    case ExportFormat::pdf:
        co_return co_await renderer.pdf(PaperSize::current(), baseName);
    case ExportFormat::word: {
        ReaderDocument source = m_request.document;
        Bytes docx = co_await Exporter::wordDocument(std::move(source), baseName, renderer, *m_environment.pool);
        co_return std::string(docx.begin(), docx.end());
    }
    case ExportFormat::markdown:
        // makeFile handles Markdown before it asks for a renderer, so this branch yields only an
        // empty string.
        break;
    }
    co_return std::string();
}

Task<fs::path> ExportSheetModel::makeFile(ExportFormat chosen)
{
    const std::string displayName = m_request.location.displayName;
    // Remote images are loaded unless the environment supplies a function that says otherwise.
    bool remoteImages = m_environment.loadRemoteImages ? m_environment.loadRemoteImages() : true;
    auto grant = m_environment.grantURL;
    // Turns a missing grant function, or one that throws, into nullopt, so a refused image does
    // not raise an exception inside the renderer.
    Environment::LocalImageAccess access = [grant](const fs::path& file) -> std::optional<fs::path> {
        if (!grant)
            return std::nullopt;
        try {
            return grant(file);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    removeFolder();
    m_folder.emplace("Export-");
    fs::path target = m_folder->path() / exportFileName(chosen, displayName);

    if (chosen == ExportFormat::markdown) {
        // Markdown needs no renderer: the source bytes are written as they are.
        writeBytes(target, sourceBytes(m_request.location, m_request.bytes));
        co_return target;
    }

    std::unique_ptr<ExportRendering> renderer = m_environment.makeRenderer(access, remoteImages);
    {
        std::weak_ptr<bool> alive = m_alive;
        renderer->setProgressHandler([this, alive](ExportProgress now) {
            // A report that comes after finish would bring back the progress that finish cleared,
            // so it counts only while m_working is set.
            if (alive.lock() && m_working)
                progress.set(now);
        });
    }
    if (m_request.location.remote && m_environment.remoteDocumentImage) {
        auto fetch = m_environment.remoteDocumentImage;
        RepoFile remote = *m_request.location.remote;
        std::weak_ptr<bool> alive = m_alive;
        renderer->setDocumentImageLoader([fetch, remote, alive](const std::string& source, auto reply) {
            // Each image is fetched in its own detached task. A failed fetch still replies, with
            // nullopt, so the renderer is not left waiting for an answer while the model lives.
            startDetached(fetch(source, remote), [reply, alive](Outcome<std::optional<AssetData>> outcome) {
                if (!alive.lock())
                    return;
                try {
                    reply(std::move(outcome).value());
                } catch (const std::exception&) {
                    reply(std::nullopt);
                }
            });
        });
    }

    // The error is kept so that the renderer is closed first and the error sorted afterwards.
    std::exception_ptr failure;
    try {
        std::string bytes = co_await renderedBytes(*renderer, chosen, exportBaseName(displayName));
        writeBytes(target, bytes);
        renderer->close();
        co_return target;
    } catch (...) {
        failure = std::current_exception();
    }
    renderer->close();
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        // Cancelled keeps its type, because finish tells a cancel from a failure by it. The
        // handlers below reduce the remaining standard exceptions to Exporter::Failure, with a
        // text of its own for a timeout.
        throw Cancelled();
    } catch (const ExportRendering::Failure& error) {
        if (error.code() == ExportRendering::Failure::Code::timedOut)
            throw Exporter::Failure(timedOutMessage);
        throw Exporter::Failure(error.what());
    } catch (const Exporter::Failure&) {
        throw;
    } catch (const std::exception& error) {
        throw Exporter::Failure(error.what());
    }
}

}
