/*
 * Builds the history's exceptions: a code and a detail are turned into one readable message when
 * the error is constructed.
 */
#include <HistoryKit/HistoryError.h>

#include <utility>

namespace ostrel {

static std::string messageFor(HistoryErrorCode code, const std::string& detail)
{
    switch (code) {
    case HistoryErrorCode::damaged:
        return "History: version " + detail + " is damaged";
    case HistoryErrorCode::unknownVersion:
        return "History: unknown version";
    case HistoryErrorCode::storeUnavailable:
        return "History: store cannot be opened: " + detail;
    case HistoryErrorCode::compressionFailed:
        return "History: content cannot be compressed";
    }
    return "History: " + detail;
}

// m_message is built from the members because detail has already been moved from; m_code and
// m_detail must therefore be declared before m_message.
HistoryError::HistoryError(HistoryErrorCode code, std::string detail)
    : m_code(code)
    , m_detail(std::move(detail))
    , m_message(messageFor(m_code, m_detail))
{
}

HistoryError HistoryError::damaged(std::string hash)
{
    return HistoryError(HistoryErrorCode::damaged, std::move(hash));
}

HistoryError HistoryError::unknownVersion()
{
    return HistoryError(HistoryErrorCode::unknownVersion, {});
}

}
