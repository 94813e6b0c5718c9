/*
 * Converts a Word document into a markdown file with a folder of pictures beside it, and words the
 * results and failures for the user. A conversion opens and checks the source, picks free names,
 * imports the document, renders the markdown and creates the files, all from one open descriptor.
 * Files are created exclusively and removed again if a later step fails, so a failed conversion is
 * undone as far as the removals succeed. Errors from the reader and from writing are translated
 * into one failure type on the way out.
 */
#include <FileCommands/WordConversion.h>

#include <FileCommands/FileNames.h>
#include <FileAccessKit/FileCoordinator.h>
#include <DocumentKit/ZipReader.h>
#include <ImportKit/MarkdownWriter.h>
#include <PlatformKit/FileDescriptor.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// Only couldNotWrite shows the detail; the other codes have fixed texts. The last return serves a
// value outside the enumerators.
std::string describe(WordConversion::Failure::Code code, const std::string& detail)
{
    using Code = WordConversion::Failure::Code;
    switch (code) {
    case Code::couldNotWrite:
        return "Ostrel MD could not write the markdown. " + detail;
    case Code::legacyOrLocked:
        return "This is an older Word document (.doc), or it has a password. Save it as a .docx without a password "
               "in Word, then convert it.";
    case Code::macros:
        return "Documents with macros are not converted. Save a copy as a .docx in Word, then convert that.";
    case Code::notWord:
        return "This file is not a Word document Ostrel MD can read.";
    case Code::tooLarge:
        return "This file is too large to convert.";
    case Code::unreadable:
        return "Ostrel MD could not read this file.";
    case Code::cancelled:
        return "The conversion was cancelled. Nothing was written.";
    }
    return detail;
}

// A write that failed, in the words the user sees.
class WriteError : public std::exception {
public:
    // Takes the error number as an argument so that errno is read at the throw, before another
    // call can change it.
    WriteError(const fs::path& path, int error)
        : m_text("The file \u201C" + path.filename().string() + "\u201D could not be saved: " + std::strerror(error) + ".")
    {
    }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// A file created exclusively and filled in pieces; removed again unless it was finished.
class ExclusiveFile {
public:
    // O_EXCL makes the open fail if anything already has this name. The constructor then throws
    // and the destructor does not run, so a file that was there before is never unlinked.
    explicit ExclusiveFile(const fs::path& path)
        : m_access(FileCoordinator::shared().coordinateWriting(path))
        , m_path(path)
        , m_file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        if (!m_file)
            throw WriteError(path, errno);
    }
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile()
    {
        // Reached unfinished when append or finish throws, or when the source of the pieces does;
        // the partial file goes while write access is still held.
        if (!m_finished)
            ::unlink(m_path.c_str());
    }

    void append(std::span<const std::uint8_t> bytes)
    {
        // A write may take fewer bytes than offered: if 4 of 10 go out, the next round offers the
        // remaining 6. An interrupted call is simply repeated.
        for (std::size_t written = 0; written < bytes.size();) {
            ssize_t put = ::write(m_file.get(), bytes.data() + written, bytes.size() - written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw WriteError(m_path, errno);
            }
            written += static_cast<std::size_t>(put);
        }
    }

    void finish()
    {
        // Closing can report a write error that was held back until then, so the file counts as
        // finished only after a clean close.
        if (!m_file.close())
            throw WriteError(m_path, errno);
        m_finished = true;
    }

private:
    // Declared first, so access is obtained before the file is opened and given up only after the
    // descriptor is closed.
    FileCoordinator::Access m_access;
    fs::path m_path;
    FileDescriptor m_file;
    bool m_finished = false;
};

// The pictures are copied in pieces; one left in the .docx is read again and checked on its way.
void writeExclusive(const fs::path& path, const PartBytes& bytes)
{
    ExclusiveFile file(path);
    // A piece that cannot be read throws from here, and unwinding removes the partly written file.
    bytes.readPieces([&](std::span<const std::uint8_t> piece) { file.append(piece); });
    file.finish();
}

void writeExclusive(const fs::path& path, std::string_view text)
{
    ExclusiveFile file(path);
    file.append({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() });
    file.finish();
}

// Checked on the descriptor itself, so nothing can be swapped in between.
struct OpenedSource {
    FileDescriptor file;
    std::uint64_t size = 0;
};

OpenedSource openSource(const fs::path& source, std::uint64_t limit)
{
    // Non-blocking, so that a FIFO under a .docx name cannot hold the open.
    FileDescriptor file(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        throw WordConversion::Failure(WordConversion::Failure::Code::unreadable);
    struct stat status;
    // Folders, devices and FIFOs can be opened too, but only a regular file has a size worth
    // checking and contents to read again.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw WordConversion::Failure(WordConversion::Failure::Code::unreadable);
    // A file of exactly the limit is still accepted.
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        throw WordConversion::Failure(WordConversion::Failure::Code::tooLarge);
    return { std::move(file), static_cast<std::uint64_t>(status.st_size) };
}

// Call it only while handling an exception: the bare throw raises the current one again, and with
// none the program would terminate.
WordConversion::Failure translateReaderFailure()
{
    using Code = WordConversion::Failure::Code;
    try {
        throw;
    } catch (const DocxReader::Failure& failure) {
        if (failure.code() == DocxReader::Failure::Code::compoundFile)
            return WordConversion::Failure(Code::legacyOrLocked);
        // The failures are nested, reader around package around archive, so each layer is tested
        // before its code is read. Whatever is not singled out here becomes notWord.
        const auto& package = failure.packageFailure();
        if (package && package->code() == OfficePackage::Failure::Code::macroEnabled)
            return WordConversion::Failure(Code::macros);
        if (package && package->archiveFailure() && package->archiveFailure()->code() == ZipReader::Failure::Code::unreadable)
            return WordConversion::Failure(Code::unreadable);
        return WordConversion::Failure(Code::notWord);
    } catch (...) {
        return WordConversion::Failure(Code::notWord);
    }
}

// What writing failed with, in the caller's terms; call while handling it. A picture left in the
// Word file that cannot be read back unchanged is the file's fault, anything else the writing's.
WordConversion::Failure translateWriteFailure()
{
    try {
        throw;
    } catch (const ZipReader::Failure&) {
        return WordConversion::Failure(WordConversion::Failure::Code::unreadable);
    } catch (const std::exception& error) {
        return WordConversion::Failure::couldNotWrite(error.what());
    }
}

// Creates the pictures folder (only when there are pictures), the pictures and the markdown file,
// each exclusively. On any failure removes what it created and lets the failure through.
void createFiles(const std::string& markdown, const std::vector<ImportedImage>& images, const fs::path& markdownURL,
    const fs::path& assets)
{
    // Holds only what this call has created, in order. An item is added once it is complete; a
    // file that fails halfway is removed by ExclusiveFile itself.
    std::vector<fs::path> created;
    try {
        if (!images.empty()) {
            {
                // The inner block gives up access to the folder before the pictures are written,
                // as each of them takes its own.
                auto access = FileCoordinator::shared().coordinateWriting(assets);
                // mkdir fails if the folder exists, so pictures are never mixed into a folder that
                // was there before, nor is such a folder removed on failure.
                if (::mkdir(assets.c_str(), 0777) != 0)
                    throw WriteError(assets, errno);
            }
            created.push_back(assets);
            for (const auto& image : images) {
                // Only the last part of the path is used: media/image1.png is written as
                // image1.png directly in the assets folder. A second picture of the same name
                // would fail on the exclusive create and undo the whole set.
                auto name = fs::path(image.path).filename().string();
                if (!isUsableName(name))
                    throw WriteError(assets / "picture", EINVAL);
                writeExclusive(assets / name, image.data);
                created.push_back(assets / name);
            }
        }
        // Written last, so the markdown file appears only once all of its pictures are in place.
        writeExclusive(markdownURL, markdown);
    } catch (...) {
        // Backwards, so that the pictures go before their folder; fs::remove does not delete a
        // folder that still has contents.
        for (auto item = created.rbegin(); item != created.rend(); ++item) {
            // A failed removal is ignored so that the caller gets the failure that started the
            // cleanup.
            std::error_code ignored;
            fs::remove(*item, ignored);
        }
        throw;
    }
}

// Reads the document from a descriptor of its own, so that it can be read again.
DocxImport importDocument(const FileDescriptor& file, std::uint64_t size, const std::string& assetsName, PartCheck check)
{
    // The reader takes over the duplicate, while the caller's descriptor stays open for a second
    // pass over the same file, even if the path has been replaced meanwhile.
    FileDescriptor own(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!own)
        throw WordConversion::Failure(WordConversion::Failure::Code::unreadable);
    try {
        return DocxReader::read(std::move(own), static_cast<std::int64_t>(size), assetsName, check);
    } catch (...) {
        throw translateReaderFailure();
    }
}

}

// The description is built from the members because the parameter has been moved from by then.
// This needs m_code and m_detail to be declared before m_description.
WordConversion::Failure::Failure(Code code, std::string detail)
    : m_code(code)
    , m_detail(std::move(detail))
    , m_description(describe(m_code, m_detail))
{
}

// Both names must be free together: if only "Report assets" exists, the result is still "Report
// 2.md" and "Report 2 assets". The names are not reserved, so one can be taken before the writing
// starts; the exclusive create then fails instead of overwriting.
std::pair<fs::path, fs::path> WordConversion::freeNames(std::string base, const fs::path& folder)
{
    if (base.empty())
        base = "Converted";
    for (int number = 1; number <= 999; ++number) {
        // The first try has no number, so the numbered names start at 2.
        auto name = number == 1 ? base : base + " " + std::to_string(number);
        auto markdown = folder / (name + ".md");
        auto assets = folder / (name + " assets");
        if (!itemExists(markdown) && !itemExists(assets))
            return { markdown, assets };
    }
    throw Failure::couldNotWrite("Every name from " + base + " to " + base + " 999 is taken.");
}

// Writes an already prepared result. Callers see a WordConversion::Failure in place of the
// standard exceptions raised while creating the files.
void WordConversion::write(const std::string& markdown, const std::vector<ImportedImage>& images, const fs::path& markdownURL,
    const fs::path& assets)
{
    try {
        createFiles(markdown, images, markdownURL, assets);
    } catch (const std::exception&) {
        throw translateWriteFailure();
    }
}

WordConversion::Outcome WordConversion::convert(const fs::path& source, const fs::path& folder, std::stop_token stop)
{
    // Held while the file is read: when it is converted, and when its pictures are copied out.
    auto access = FileCoordinator::shared().coordinateReading(source);
    auto [file, size] = openSource(source, sizeLimit);
    // The first of two places where a stop is honoured; the other comes after the import, just
    // before the first files are created.
    if (stop.stop_requested())
        throw Failure(Failure::Code::cancelled);
    auto sourceName = source.filename().string();
    // Chosen once for both rounds. A failed first round removes its files, so the same names can
    // be used again.
    auto [markdownURL, assets] = freeNames(deletingPathExtension(sourceName), folder);
    // The pictures are checked as they are copied out, which spares reading them all twice. Only
    // when one turns out damaged is the document read again with every picture checked first, so
    // that the damaged one is left out and counted as it always was.
    for (PartCheck check : { PartCheck::whenRead, PartCheck::whenFound }) {
        // The assets folder's name goes into the import, so it has to be settled before the
        // document is read.
        DocxImport imported = importDocument(file, size, assets.filename().string(), check);
        auto text = MarkdownWriter::markdown(imported.document);
        // Once writing began (the first time round) it completes.
        if (check == PartCheck::whenRead && stop.stop_requested())
            throw Failure(Failure::Code::cancelled);
        try {
            createFiles(text, imported.images, markdownURL, assets);
        } catch (const ZipReader::Failure& failure) {
            // An unreadable archive would fail the same way again, so only other reader failures
            // lead to the second round.
            bool damaged = failure.code() != ZipReader::Failure::Code::unreadable;
            if (damaged && check == PartCheck::whenRead)
                continue;
            throw translateWriteFailure();
        } catch (const std::exception&) {
            throw translateWriteFailure();
        }
        Outcome outcome;
        outcome.sourceName = sourceName;
        outcome.markdown = markdownURL;
        outcome.text = std::move(text);
        // Set only when there are pictures, since otherwise no folder was created.
        if (!imported.images.empty())
            outcome.assets = assets;
        outcome.pictures = static_cast<std::int64_t>(imported.images.size());
        outcome.report = std::move(imported.report);
        return outcome;
    }
    // Every picture was checked the second time round, so a failure then is the file's.
    throw Failure(Failure::Code::unreadable);
}

// Joins with commas and a final "and": one phrase stays as it is, two give "a and b", three give
// "a, b and c".
std::string WordConversion::listPhrase(const std::vector<std::string>& phrases)
{
    if (phrases.empty())
        return {};
    if (phrases.size() == 1)
        return phrases.front();
    std::string joined;
    // Stops before the last phrase, which is added after the "and".
    for (std::size_t index = 0; index + 1 < phrases.size(); ++index) {
        if (index > 0)
            joined += ", ";
        joined += phrases[index];
    }
    return joined + " and " + phrases.back();
}

// Words what the import left out or changed, or returns nothing when there is nothing to tell, so
// that callers can skip the message altogether.
std::optional<std::string> WordConversion::notIncluded(const ImportReport& report)
{
    struct Count {
        std::int64_t count;
        const char* one;
        const char* many;
    };
    // The order of the rows is the order in which the user reads them.
    const Count counts[] = {
        { report.comments, "comment", "comments" },
        { report.headersAndFooters, "header or footer", "headers and footers" },
        { report.charts, "chart", "charts" },
        { report.diagrams, "SmartArt graphic", "SmartArt graphics" },
        { report.objects, "embedded object", "embedded objects" },
        { report.unreadableImages, "picture in a format Ostrel MD cannot show",
            "pictures in a format Ostrel MD cannot show" },
        { report.linkedImages, "linked picture", "linked pictures" },
        { report.symbols, "symbol", "symbols" },
    };
    std::vector<std::string> phrases;
    for (const auto& count : counts) {
        // One comment and three charts give "1 comment" and "3 charts"; with a table of contents
        // the sentence reads "Not included: 1 comment, 3 charts and the table of contents."
        if (count.count != 0)
            phrases.push_back(std::to_string(count.count) + " " + (count.count == 1 ? count.one : count.many));
    }
    if (report.tableOfContents)
        phrases.push_back("the table of contents");
    std::vector<std::string> sentences;
    if (!phrases.empty())
        sentences.push_back("Not included: " + listPhrase(phrases) + ".");
    // Equations and tracked changes get sentences of their own because they are not left out:
    // their content is in the result in another form.
    if (report.equations > 0) {
        sentences.push_back(report.equations == 1 ? std::string("An equation is shown as text.")
                                                  : std::to_string(report.equations) + " equations are shown as text.");
    }
    if (report.trackedChanges)
        sentences.push_back("Tracked changes were accepted.");
    if (sentences.empty())
        return std::nullopt;
    std::string text;
    for (const auto& sentence : sentences) {
        if (!text.empty())
            text += " ";
        text += sentence;
    }
    return text;
}

// The note stored with the converted version. The first sentence is always there, the rest only if
// notIncluded has something to say.
std::string WordConversion::Outcome::summary() const
{
    auto text = "Converted from \u201C" + sourceName + "\u201D.";
    if (auto more = notIncluded(report))
        text += " " + *more;
    return text;
}

}
