#include <EditorKit/DocumentSession.h>

#include <EditorKit/SafeWrite.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>
#include <PlatformKit/Text.h>

#include <algorithm>

namespace ostrel {

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    return a == b || canonicallyEquivalent(a, b);
}

// Repair only ever puts in U+FFFD, so a text without one was read as it stands; otherwise the
// text must encode back to the very bytes.
bool decodedWithRepair(const std::string& text, const DocumentFormat& format, std::span<const std::uint8_t> bytes)
{
    if (text.find("\xEF\xBF\xBD") == std::string::npos)
        return false;
    try {
        const auto again = format.encode(text);
        return !std::equal(again.begin(), again.end(), bytes.begin(), bytes.end());
    } catch (const DocumentFormat::EncodeError&) {
        return true;
    }
}

// The format a reading of bytes just written in `written` finds. UTF-8 this session writes is well
// formed, so it is read where it lies rather than decoded into another copy of a long text.
DocumentFormat formatOfWritten(const DocumentFormat& written, std::span<const std::uint8_t> bytes)
{
    if (written.encoding != DecodedText::Encoding::utf8)
        return DocumentFormat(DecodedText::decode(bytes));
    const bool mark = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + (mark ? 3 : 0), bytes.size() - (mark ? 3 : 0));
    return DocumentFormat(DecodedText::Encoding::utf8, mark, DocumentFormat::detectLineEnding(text),
        DocumentFormat::detectEndsWithNewline(text));
}

}

DocumentSession::State DocumentSession::stateFor(std::string text, std::span<const std::uint8_t> data)
{
    State state;
    state.baseHash = sha256Digest(data);
    state.format = DocumentFormat(DecodedText::decode(data));
    state.repaired = decodedWithRepair(text, state.format, data);
    state.base = std::make_shared<const std::string>(std::move(text));
    return state;
}

DocumentSession::DocumentSession(std::filesystem::path url, std::shared_ptr<const std::string> shown)
    : m_url(std::move(url))
{
    // UTF-8 text takes over the buffer it was read into: a large file is held as its text and
    // its base, not as its bytes besides.
    auto bytes = CoordinatedFile::readString(m_url);
    auto decoded = DecodedText::decodeInPlace(bytes);
    const std::string& data = bytes.empty() ? decoded.text() : bytes;
    const std::span<const std::uint8_t> dataBytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    m_state.baseHash = sha256Digest(dataBytes);
    m_state.format = DocumentFormat(decoded);
    m_state.repaired = decodedWithRepair(decoded.text(), m_state.format, dataBytes);
    bytes = {};
    if (shown && *shown == decoded.text())
        m_state.base = std::move(shown);
    else
        m_state.base = std::make_shared<const std::string>(std::move(decoded).text());
    m_repaired = m_state.repaired;
}

void DocumentSession::setState(State state)
{
    m_state = std::move(state);
    m_repaired = m_state.repaired;
}

std::filesystem::path DocumentSession::url() const
{
    std::lock_guard lock(m_urlMutex);
    return m_url;
}

void DocumentSession::relocate(std::filesystem::path url)
{
    std::lock_guard lock(m_urlMutex);
    m_url = std::move(url);
}

std::string DocumentSession::text() const
{
    std::lock_guard lock(m_mutex);
    return m_state.text();
}

std::string DocumentSession::baseText() const
{
    std::lock_guard lock(m_mutex);
    return m_state.baseText();
}

bool DocumentSession::isBaseText(std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    return text == m_state.baseText();
}

std::shared_ptr<const std::string> DocumentSession::unchangedText() const
{
    std::lock_guard lock(m_mutex);
    return m_state.edited ? nullptr : m_state.base;
}

Sha256Digest DocumentSession::baseHash() const
{
    std::lock_guard lock(m_mutex);
    return m_state.baseHash;
}

DocumentFormat DocumentSession::format() const
{
    std::lock_guard lock(m_mutex);
    return m_state.format;
}

void DocumentSession::update(std::string text)
{
    update(std::make_shared<const std::string>(std::move(text)));
}

void DocumentSession::update(std::shared_ptr<const std::string> text)
{
    std::lock_guard lock(m_mutex);
    if (!text || *text == m_state.baseText())
        m_state.edited.reset();
    else
        m_state.edited = std::move(text);
}

bool DocumentSession::hasChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_state.edited && !sameText(*m_state.edited, m_state.baseText());
}

std::vector<std::uint8_t> DocumentSession::encodedBase() const
{
    std::lock_guard lock(m_mutex);
    return m_state.format.encode(m_state.baseText());
}

DocumentSession::SaveOutcome DocumentSession::save(bool force)
{
    std::lock_guard lock(m_mutex);
    if (!force && (!m_state.edited || sameText(*m_state.edited, m_state.baseText())))
        return SaveOutcome::unchanged();
    // UTF-8 that encodes as it stands is written from the text itself: a long text was copied
    // into the bytes to write, and those copied again for the caller.
    const std::string& text = m_state.text();
    const bool asItStands = m_state.format.encodesAsItStands(text);
    std::vector<std::uint8_t> encoded;
    if (!asItStands)
        encoded = m_state.format.encode(text);
    const std::span<const std::uint8_t> bytes = asItStands
        ? std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())
        : std::span<const std::uint8_t>(encoded);
    std::optional<Sha256Digest> expected;
    if (!force)
        expected = m_state.baseHash;
    auto result = SafeWrite::write(bytes, url(), expected);
    if (result.kind == SafeWrite::Result::Kind::written) {
        // The working text becomes the base as it is: a long text is not copied or decoded again for it.
        State next;
        next.baseHash = sha256Digest(bytes);
        next.format = formatOfWritten(m_state.format, bytes);
        next.repaired = decodedWithRepair(text, next.format, bytes);
        next.base = m_state.edited ? m_state.edited : m_state.base;
        const auto hash = next.baseHash;
        setState(std::move(next));
        // Copied once the base before is let go of.
        std::string written = asItStands ? m_state.baseText() : std::string(encoded.begin(), encoded.end());
        return SaveOutcome::saved(std::move(written), hash);
    }
    if (!result.currentBytes)
        return SaveOutcome::conflict(std::nullopt);
    return SaveOutcome::conflict(DecodedText::decode(*result.currentBytes).text());
}

void DocumentSession::reset(std::string text, std::span<const std::uint8_t> data)
{
    auto state = stateFor(std::move(text), data);
    std::lock_guard lock(m_mutex);
    setState(std::move(state));
}

void DocumentSession::adopt(const DocumentSession& other)
{
    if (&other == this)
        return;
    State copy;
    {
        std::lock_guard lock(other.m_mutex);
        copy = other.m_state;
    }
    std::lock_guard lock(m_mutex);
    setState(std::move(copy));
}

const Logger& DocumentSession::logger()
{
    static const Logger logger(LogCategory::save);
    return logger;
}

}
