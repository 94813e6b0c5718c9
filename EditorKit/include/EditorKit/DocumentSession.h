#pragma once

#include <EditorKit/DocumentFormat.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Sha256.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One open document while it is edited: the working text and the base (the text, SHA-256 and format
// of the bytes last read or written). The one place where edited text becomes a file write.
// Thread-safe: every operation holds the session's lock, and a save holds it for the whole write, so
// callers may run it on a worker. Comparisons of texts treat canonically equivalent texts as equal.
class DocumentSession {
public:
    struct SaveOutcome {
        enum class Kind { conflict, saved, unchanged };
        Kind kind = Kind::unchanged;
        // For a conflict: the text now in the file, or nothing when the file was unreadable or gone.
        std::optional<std::string> theirs;
        // For a save: the bytes now in the file. The base may be re-detected from them in another
        // format, so encodedBase() is not always these bytes.
        std::string written;
        // For a save: the SHA-256 of `written`, made with the write.
        Sha256Digest writtenHash {};

        static SaveOutcome saved(std::string written = {}, Sha256Digest hash = {})
        {
            return { Kind::saved, std::nullopt, std::move(written), hash };
        }
        static SaveOutcome unchanged() { return { Kind::unchanged, std::nullopt, {}, {} }; }
        static SaveOutcome conflict(std::optional<std::string> theirs) { return { Kind::conflict, std::move(theirs), {}, {} }; }
        // The written bytes are not compared.
        friend bool operator==(const SaveOutcome& a, const SaveOutcome& b) { return a.kind == b.kind && a.theirs == b.theirs; }
    };

    // Reads and decodes the file (CoordinatedFile::read). Throws FileError when it cannot be read.
    // The caller holds the file's scope. A text read that equals `shown` (the text a window shows
    // of the file already) keeps `shown` as its base rather than a second copy.
    explicit DocumentSession(std::filesystem::path url, std::shared_ptr<const std::string> shown = nullptr);

    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    std::filesystem::path url() const;
    // The file was moved or renamed: later saves write it at its new place. A save already
    // running finishes at the old one.
    void relocate(std::filesystem::path url);
    std::string text() const;
    // Runs `body` with the working text, under the session's lock, without copying it.
    template<class Body>
    auto withText(Body body) const
    {
        std::lock_guard lock(m_mutex);
        return body(m_state.text());
    }
    std::string baseText() const;
    // Whether `text` is the base text as it stands, without copying the base.
    bool isBaseText(std::string_view text) const;
    // The working text while it is the base, shared rather than copied; null once it was edited.
    std::shared_ptr<const std::string> unchangedText() const;
    Sha256Digest baseHash() const;
    DocumentFormat format() const;

    // Replaces the working text only.
    void update(std::string text);
    // The same with a text shared rather than copied (the one a preview shows, say); it becomes
    // the base, still shared, once saved.
    void update(std::shared_ptr<const std::string> text);
    bool hasChanges() const;
    // The base was decoded with invalid bytes replaced: writing it back would not give the bytes
    // that were read. Cleared once a save or a reset makes bytes that round-trip the base. Read
    // without the lock, so that the main thread never waits for a write to ask.
    bool wasRepaired() const { return m_repaired.load(); }

    // The base text encoded in the format: the bytes of the file as last read or written.
    // Throws DocumentFormat::EncodeError.
    std::vector<std::uint8_t> encodedBase() const;

    // Unchanged text (unless forced) touches nothing. Otherwise writes the encoded text with SafeWrite,
    // checking the file against the base hash unless forced: a changed or unreadable file is a conflict
    // and keeps the base, so later unforced saves conflict too until it is resolved. A forced save
    // replaces (or recreates) the file whatever it holds. Throws DocumentFormat::EncodeError or
    // FileError; the session is unchanged then and nothing was written.
    SaveOutcome save(bool force);

    // Makes `text` and the exact bytes `data` (now the file) the new base; the format is detected from
    // the bytes.
    void reset(std::string text, std::span<const std::uint8_t> data);
    // Copies the other session's text and base; the location stays.
    void adopt(const DocumentSession& other);

    // The editing library's log channel (category "save").
    static const Logger& logger();

private:
    struct State {
        // Shared with a reader that must not block the session (the word count of an opening).
        std::shared_ptr<const std::string> base = std::make_shared<const std::string>();
        // The working text where it differs from the base: a document opened and not edited holds
        // its text once.
        std::shared_ptr<const std::string> edited;
        Sha256Digest baseHash {};
        DocumentFormat format;
        bool repaired = false;
        const std::string& baseText() const { return *base; }
        const std::string& text() const { return edited ? *edited : *base; }
    };
    static State stateFor(std::string text, std::span<const std::uint8_t> data);
    // Replaces the state; the caller holds the lock.
    void setState(State state);

    // Apart from the state, so that following a move never waits for a write.
    mutable std::mutex m_urlMutex;
    std::filesystem::path m_url;
    mutable std::mutex m_mutex;
    State m_state;
    // m_state.repaired, readable without the lock.
    std::atomic<bool> m_repaired { false };
};

}
