#pragma once

#include <DocumentKit/Bytes.h>
#include <ImportKit/DocxReader.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// Turns one Word document (.docx) into a markdown file, with a pictures folder beside it when the
// document has pictures, in a folder the user chose. Never replaces anything: names are chosen
// free and every file is created exclusively. Blocking; runs on a worker. Keeps no state.
class WordConversion {
public:
    // Larger files are refused before and while reading.
    static constexpr std::uint64_t sizeLimit = 200'000'000;
    // What the Word-file chooser offers.
    static constexpr const char* wordType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

    struct Outcome {
        std::string sourceName;
        std::filesystem::path markdown;
        std::string text;
        std::optional<std::filesystem::path> assets;
        std::int64_t pictures = 0;
        ImportReport report;

        // "Converted from “Report.docx”." and what was not carried over.
        std::string summary() const;

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    class Failure : public std::exception {
    public:
        enum class Code { couldNotWrite, legacyOrLocked, macros, notWord, tooLarge, unreadable, cancelled };

        explicit Failure(Code code, std::string detail = {});
        static Failure couldNotWrite(std::string detail) { return Failure(Code::couldNotWrite, std::move(detail)); }

        Code code() const { return m_code; }
        const std::string& detail() const { return m_detail; }
        const std::string& errorDescription() const { return m_description; }
        const char* what() const noexcept override { return m_description.c_str(); }
        friend bool operator==(const Failure& left, const Failure& right)
        {
            return left.m_code == right.m_code && left.m_detail == right.m_detail;
        }

    private:
        Code m_code;
        std::string m_detail;
        std::string m_description;
    };

    WordConversion() = delete;

    // Converts `source` into `folder`. Throws Failure only. A stop requested before writing begins
    // ends it with `cancelled` and nothing written; once writing began it completes. The file is
    // read where it lies, never into one buffer: its pictures are copied from it in pieces when
    // they are written, and a file that changed meanwhile gives `unreadable` with nothing written.
    static Outcome convert(const std::filesystem::path& source, const std::filesystem::path& folder,
        std::stop_token stop = {});

    // The free pair (markdown file, pictures folder) for `base` in `folder`: "Report", "Report 2"
    // ... "Report 999". Both must be free. Throws couldNotWrite.
    static std::pair<std::filesystem::path, std::filesystem::path> freeNames(std::string base,
        const std::filesystem::path& folder);

    // Creates the pictures folder (only when there are pictures), the pictures and the markdown
    // file, each exclusively. On a failure removes what it created and throws couldNotWrite, or
    // `unreadable` when a picture left in its .docx cannot be read back unchanged.
    static void write(const std::string& markdown, const std::vector<ImportedImage>& images,
        const std::filesystem::path& markdownURL, const std::filesystem::path& assets);

    // "Not included: 1 comment and 2 charts. ..." or none when there is nothing to tell.
    static std::optional<std::string> notIncluded(const ImportReport& report);
    static std::string listPhrase(const std::vector<std::string>& phrases);
};

}
