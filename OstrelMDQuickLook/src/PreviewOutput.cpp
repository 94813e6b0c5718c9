/*
 * Writes pieces to a stream that is opened on first use, and remembers the first error instead of
 * reporting it at once. write opens the stream, finish closes or flushes it and turns a remembered
 * error into a message, and the destructor closes a file that finish did not get to.
 */
#include "PreviewOutput.h"

#include <cerrno>
#include <cstring>

namespace ostrel {

PreviewOutput::PreviewOutput(std::optional<std::filesystem::path> file)
    : m_path(std::move(file))
{
}

PreviewOutput::~PreviewOutput()
{
    if (m_stream && m_path)
        std::fclose(m_stream);
}

void PreviewOutput::write(std::string_view piece)
{
    if (m_failed)
        return;
    if (!m_stream) {
        // An existing file is emptied here, at the first piece, even if that piece is empty.
        m_stream = m_path ? std::fopen(m_path->c_str(), "wb") : stdout;
        if (!m_stream) {
            m_error = errno;
            m_failed = true;
            return;
        }
    }
    if (std::fwrite(piece.data(), 1, piece.size(), m_stream) != piece.size()) {
        m_error = errno;
        m_failed = true;
    }
}

std::optional<std::string> PreviewOutput::finish()
{
    if (m_stream) {
        // Buffered bytes may fail to go out only now, so this result counts as much as that of
        // fwrite. Standard output is flushed but stays open.
        bool flushed = m_path ? std::fclose(m_stream) == 0 : std::fflush(m_stream) == 0;
        if (!flushed && !m_failed) {
            m_error = errno;
            m_failed = true;
        }
        // Keeps the destructor from closing the file a second time.
        m_stream = nullptr;
    }
    if (!m_failed)
        return std::nullopt;
    if (!m_path)
        return std::string("could not write the page");
    return "could not write " + m_path->string() + ": " + std::strerror(m_error);
}

}
