#pragma once

#include <ImportKit/ImportKitError.h>
#include <ImportKit/PartBytes.h>
#include <ImportKit/XML.h>

#include <DocumentKit/Bytes.h>
#include <DocumentKit/ZipReader.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel {

// A Word file opened as an Open Packaging Conventions package: the content-type table, the
// package relationships and the main document part. Immutable once opened; every part is
// extracted and parsed again on each call.
class OfficePackage {
public:
    struct Relationship {
        std::string id;
        std::string type; // last segment of the Type URI: the same for Transitional and Strict
        std::string target; // part name from the package root, or as written when external
        bool external = false;
        bool operator==(const Relationship&) const = default;
    };

    struct RawRelationship {
        Relationship relationship;
        std::string rawType;
    };

    class Failure : public ImportKitError {
    public:
        enum class Code { archive, notAWordDocument, missingPart, badXML, tooLarge, notAPackage, noMainDocument, macroEnabled };
        Failure(Code code, std::string payload = {});
        explicit Failure(ZipReader::Failure archive);
        Code code() const { return m_code; }
        // The content type, part name or message the case carries.
        const std::string& payload() const { return m_payload; }
        // Only for `archive`.
        const std::optional<ZipReader::Failure>& archiveFailure() const { return m_archive; }
        bool operator==(const Failure& other) const
        {
            return m_code == other.m_code && m_payload == other.m_payload && m_archive == other.m_archive;
        }

    private:
        Code m_code;
        std::string m_payload;
        std::optional<ZipReader::Failure> m_archive;
    };

    using Relationships = std::map<std::string, Relationship>;

    static XML::Limits defaultXMLLimits() { return XML::Limits(4'000'000, 256); }
    static OfficePackage open(Bytes bytes, const ZipReader::Limits& zipLimits, const XML::Limits& xmlLimits);
    static OfficePackage open(Bytes bytes) { return open(std::move(bytes), ZipReader::Limits::standard, defaultXMLLimits()); }
    // The package in the first `size` bytes of a regular file, read as parts are asked for (see
    // ZipReader). The file stays open while the package or a part lent from it lives; `check`
    // says when the parts it lends are checked.
    static OfficePackage open(FileDescriptor file, std::int64_t size, const ZipReader::Limits& zipLimits,
        const XML::Limits& xmlLimits, PartCheck check = PartCheck::whenFound);

    std::optional<std::string> contentType(std::string_view part) const;
    bool hasPart(std::string_view part) const { return lookup(part).has_value(); }
    Bytes data(std::string_view part) const;
    // The same bytes, lent from the archive when it holds them stored; from an archive read from a
    // file, left there until they are asked for.
    PartBytes sharedData(std::string_view part) const;
    std::shared_ptr<const XML::Element> xml(std::string_view part) const;
    std::map<std::string, RawRelationship> rawRelationships(std::string_view part) const;
    Relationships relationships(std::string_view part) const;
    std::optional<std::string> relatedPart(std::string_view from, std::string_view type) const;

    static std::string relationshipsPath(std::string_view part);
    static std::string resolve(std::string_view target, std::string_view from);

    const std::string& mainPart() const { return m_mainPart; }
    bool isStrict() const { return m_isStrict; }

private:
    OfficePackage(std::shared_ptr<const ZipReader> zip, XML::Limits limits) : m_zip(std::move(zip)), m_limits(limits) { }
    static OfficePackage open(const std::function<ZipReader()>& openZip, const XML::Limits& xmlLimits);
    std::optional<ZipReader::Entry> lookup(std::string_view part) const;

    std::shared_ptr<const ZipReader> m_zip;
    std::unordered_map<std::string, std::string> m_overrides;
    std::unordered_map<std::string, std::string> m_defaults;
    XML::Limits m_limits;
    PartCheck m_check = PartCheck::whenFound;
    std::string m_mainPart;
    bool m_isStrict = false;
};

}
