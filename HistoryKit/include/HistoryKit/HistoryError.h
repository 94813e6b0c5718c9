#pragma once

#include <exception>
#include <string>

namespace ostrel {

enum class HistoryErrorCode {
    // A version's blob is missing, unreadable, cannot be decompressed or does not hash back.
    damaged,
    // No version has the given id.
    unknownVersion,
    // The history database cannot be opened: not a database, another program's file or a newer schema.
    storeUnavailable,
    // The compressor refused the content.
    compressionFailed,
};

// The history store's error. `damaged` carries the content hash of the version concerned.
class HistoryError : public std::exception {
public:
    static HistoryError damaged(std::string hash);
    static HistoryError unknownVersion();
    HistoryError(HistoryErrorCode code, std::string detail);

    HistoryErrorCode code() const { return m_code; }
    // The hash of a damaged version; the failure detail for the other codes.
    const std::string& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // Damaged errors are equal when their hashes are; other codes compare by code alone.
    friend bool operator==(const HistoryError& a, const HistoryError& b)
    {
        if (a.m_code != b.m_code)
            return false;
        return a.m_code != HistoryErrorCode::damaged || a.m_detail == b.m_detail;
    }

private:
    HistoryErrorCode m_code;
    std::string m_detail;
    std::string m_message;
};

}
