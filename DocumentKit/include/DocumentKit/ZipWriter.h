#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/DocumentKitError.h>
#include <DocumentKit/ZipDeflation.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ostrel {

// Builds a classic zip archive in memory (no Zip64, data descriptors, extra fields or comments),
// every entry stamped with one DOS date and time fixed when the writer is made.
class ZipWriter {
public:
    class Failure : public DocumentKitError {
    public:
        enum class Code {
            invalidPath, // path()
            duplicatePath, // path()
            tooLarge,
        };
        explicit Failure(Code code, std::string path = {});
        Code code() const { return m_code; }
        const std::string& path() const { return m_path; }
        bool operator==(const Failure& other) const { return m_code == other.m_code && m_path == other.m_path; }

    private:
        Code m_code;
        std::string m_path;
    };

    enum class Compress { no, yes };

    // `date` is broken down in the process's current time zone; years outside 1980...2107
    // give 1 January 1980, 00:00:00.
    explicit ZipWriter(std::chrono::system_clock::time_point date);

    // Appends one entry; deflated only when asked and only when that makes it smaller.
    // Throws Failure; a failed add leaves every entry added so far intact.
    void add(std::string_view path, std::span<const std::uint8_t> data, Compress compress);
    // The same for an entry given in pieces, stored as if they were joined (never joined here).
    void addInPieces(std::string_view path, std::span<const std::span<const std::uint8_t>> pieces, Compress compress);
    // The same for an entry given only as its deflation, made without a limit and finished here
    // if it is not: deflated when that made it smaller, otherwise inflated again and stored.
    // Throws std::invalid_argument for a deflation that reached its limit.
    void addDeflated(std::string_view path, ZipDeflation deflation);

    // The complete archive. Throws Failure tooLarge. The writer is unchanged and may grow further.
    Bytes finish() const;

    std::uint16_t dosTime() const { return m_time; }
    std::uint16_t dosDate() const { return m_date; }
    int count() const { return m_count; }

private:
    void claimPath(std::string_view path);
    void store(std::string_view path, std::span<const std::span<const std::uint8_t>> pieces, std::uint64_t size,
        std::uint32_t crc, std::optional<Bytes> packed);

    Bytes m_body;
    Bytes m_directory;
    std::unordered_set<std::string> m_names; // lower-cased
    int m_count = 0;
    std::uint16_t m_time = 0;
    std::uint16_t m_date = 0x0021;
};

}
