/*
 * Opens a zip archive as an Office package, accepts it only if its main document is a Word
 * document or template without macros, and then serves parts by name. Opening runs in a fixed
 * order: the content-type maps are filled, the package's own relationships lead to the main part,
 * and that part's type is checked against the maps. Part reads go through lookup, which forgives
 * percent-encoded names. Archive failures while opening or extracting, and XML failures, are
 * turned into Failure, with the part's name added for XML.
 */
#include <ImportKit/OfficePackage.h>

#include "WordTextPrivate.h"

#include <PlatformKit/FileDescriptor.h>

#include <algorithm>
#include <array>

namespace ostrel {

namespace {

// Relationship types of the Strict variant of Office Open XML start with this; it is compared with
// the raw type, since the shortened one has lost its prefix.
constexpr std::string_view strictHost = "http://purl.oclc.org/ooxml/";

constexpr std::array<std::string_view, 2> wordTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
};
// These are also absent from wordTypes, so they need a test of their own to be reported as
// macroEnabled.
constexpr std::array<std::string_view, 2> macroTypes = {
    "application/vnd.ms-word.document.macroEnabled.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
};

// Codes that concern the package as a whole ignore the payload; the others append it, usually a
// part name or a content type.
std::string describe(OfficePackage::Failure::Code code, const std::string& payload)
{
    using Code = OfficePackage::Failure::Code;
    switch (code) {
    case Code::archive: return "The archive cannot be read.";
    case Code::notAWordDocument: return "Not a Word document: " + payload;
    case Code::missingPart: return "Missing part: " + payload;
    case Code::badXML: return "Malformed XML: " + payload;
    case Code::tooLarge: return "Part too large: " + payload;
    case Code::notAPackage: return "Not an Office package.";
    case Code::noMainDocument: return "The package has no main document.";
    case Code::macroEnabled: return "Macro-enabled documents are not imported.";
    }
    return {};
}

// Part names may be written "/word/document.xml" while zip entries have no leading slash. Only one
// slash is removed.
std::string withoutLeadingSlash(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return std::string(name);
}

}

// The base class is initialised before the members, so describe reads the payload before it is
// moved away.
OfficePackage::Failure::Failure(Code code, std::string payload)
    : ImportKitError(describe(code, payload))
    , m_code(code)
    , m_payload(std::move(payload))
{
}

// As above, archive.what() is read by the base class before the archive failure is moved into
// m_archive.
OfficePackage::Failure::Failure(ZipReader::Failure archive)
    : ImportKitError(std::string("The archive cannot be read: ") + archive.what())
    , m_code(Code::archive)
    , m_archive(std::move(archive))
{
}

OfficePackage OfficePackage::open(Bytes bytes, const ZipReader::Limits& zipLimits, const XML::Limits& xmlLimits)
{
    // The lambda moves the bytes out, so it may be called only once. The shared open calls it
    // inside its try block, which is how a failing ZipReader constructor becomes a Failure.
    return open([&] { return ZipReader(std::move(bytes), zipLimits); }, xmlLimits);
}

OfficePackage OfficePackage::open(FileDescriptor file, std::int64_t size, const ZipReader::Limits& zipLimits,
    const XML::Limits& xmlLimits, PartCheck check)
{
    // Setting m_check afterwards is early enough: opening reads parts through data, which does not
    // consult it.
    auto package = open([&] { return ZipReader(std::move(file), size, zipLimits); }, xmlLimits);
    package.m_check = check;
    return package;
}

OfficePackage OfficePackage::open(const std::function<ZipReader()>& openZip, const XML::Limits& xmlLimits)
{
    std::shared_ptr<const ZipReader> zip;
    try {
        // Shared ownership lets a PartBytes from sharedData keep the reader alive after the
        // package is gone.
        zip = std::make_shared<const ZipReader>(openZip());
    } catch (const ZipReader::Failure& failure) {
        throw Failure(failure);
    }
    OfficePackage package(std::move(zip), xmlLimits);
    // Tested before xml is called, which would report missingPart instead of notAPackage.
    if (!package.lookup("[Content_Types].xml"))
        throw Failure(Failure::Code::notAPackage);
    auto types = package.xml("[Content_Types].xml");
    // Elements are matched by local name, whatever their namespace. Entries lacking an attribute
    // are skipped, and a later duplicate replaces an earlier one.
    for (const XML::Element* child : types->elements()) {
        if (child->name.local() == "Override") {
            auto name = child->attribute("", "PartName");
            auto type = child->attribute("", "ContentType");
            // "/word/Document.xml" is stored as "word/document.xml", the same form contentType
            // builds for its search.
            if (name && type)
                package.m_overrides[wordText::lowercased(withoutLeadingSlash(*name))] = *type;
        } else if (child->name.local() == "Default") {
            auto extension = child->attribute("", "Extension");
            auto type = child->attribute("", "ContentType");
            if (extension && type)
                package.m_defaults[wordText::lowercased(*extension)] = *type;
        }
    }
    // The empty part name stands for the package itself and leads to "_rels/.rels".
    auto relationships = package.rawRelationships("");
    // Points into the map above, which must stay alive and unchanged until the last use of office.
    const Relationship* office = nullptr;
    for (const auto& [id, raw] : relationships) {
        if (raw.relationship.type != "officeDocument")
            continue;
        // Both variants shorten to "officeDocument", so only the raw type can tell Strict apart.
        if (raw.rawType.starts_with(strictHost))
            package.m_isStrict = true;
        // The first internal relationship in Id order wins; an external one cannot name a part of
        // the archive.
        if (!raw.relationship.external && !office)
            office = &raw.relationship;
    }
    if (!office)
        throw Failure(Failure::Code::noMainDocument);
    // The entry's own name is kept from here on, as it can differ from the target when lookup had
    // to decode it.
    auto entry = package.lookup(office->target);
    if (!entry)
        throw Failure(Failure::Code::missingPart, office->target);
    package.m_mainPart = entry->name;
    // A part with no declared type gets an empty one and ends as notAWordDocument.
    auto type = package.contentType(entry->name).value_or("");
    if (std::find(macroTypes.begin(), macroTypes.end(), type) != macroTypes.end())
        throw Failure(Failure::Code::macroEnabled);
    if (std::find(wordTypes.begin(), wordTypes.end(), type) == wordTypes.end())
        throw Failure(Failure::Code::notAWordDocument, type);
    return package;
}

// Tries the name as written first, so an entry whose real name holds a percent sign is still
// found. Otherwise "word/my%20file.xml" finds "word/my file.xml".
std::optional<ZipReader::Entry> OfficePackage::lookup(std::string_view part) const
{
    if (auto entry = m_zip->entry(part))
        return entry;
    if (auto decoded = wordText::percentDecoded(part); decoded && *decoded != part)
        return m_zip->entry(*decoded);
    return std::nullopt;
}

// An Override for the exact part beats the Default for its extension. "word/media/Image1.PNG"
// becomes "word/media/image1.png", and without an override the type of "png" is returned.
std::optional<std::string> OfficePackage::contentType(std::string_view part) const
{
    std::string key = wordText::lowercased(withoutLeadingSlash(part));
    if (auto it = m_overrides.find(key); it != m_overrides.end())
        return it->second;
    std::size_t dot = key.rfind('.');
    // The dot must lie in the last segment: "a.b/c" has no extension, as a slash follows its last
    // dot.
    if (dot == std::string::npos || key.find('/', dot) != std::string::npos)
        return std::nullopt;
    if (auto it = m_defaults.find(key.substr(dot + 1)); it != m_defaults.end())
        return it->second;
    return std::nullopt;
}

Bytes OfficePackage::data(std::string_view part) const
{
    auto entry = lookup(part);
    if (!entry)
        throw Failure(Failure::Code::missingPart, std::string(part));
    try {
        return m_zip->data(*entry);
    } catch (const ZipReader::Failure& failure) {
        throw Failure(failure);
    }
}

// Avoids copying where it can. An entry stored uncompressed in an in-memory archive is shared in
// place; with no in-memory archive the part is read from the reader on demand; otherwise the part
// is extracted into bytes of its own.
PartBytes OfficePackage::sharedData(std::string_view part) const
{
    auto entry = lookup(part);
    if (!entry)
        throw Failure(Failure::Code::missingPart, std::string(part));
    try {
        // The span points into the archive's bytes, so the archive goes along as their owner.
        if (auto stored = m_zip->storedData(*entry))
            return PartBytes(m_zip->archive(), *stored);
        // This constructor already reads from the archive, so it has to stay inside the try block.
        if (!m_zip->archive())
            return PartBytes(m_zip, *entry, m_check);
        return PartBytes(m_zip->data(*entry));
    } catch (const ZipReader::Failure& failure) {
        throw Failure(failure);
    }
}

std::shared_ptr<const XML::Element> OfficePackage::xml(std::string_view part) const
{
    Bytes bytes = data(part);
    try {
        return XML::parse(bytes, m_limits);
    } catch (const XML::Failure& failure) {
        switch (failure.code()) {
        case XML::Failure::Code::malformed:
            throw Failure(Failure::Code::badXML, std::string(part) + ": " + failure.description());
        case XML::Failure::Code::documentType:
            throw Failure(Failure::Code::badXML, std::string(part) + ": a document type declaration");
        case XML::Failure::Code::tooLarge:
            throw Failure(Failure::Code::tooLarge, std::string(part));
        }
        // Reached only for a code the switch does not name; the XML failure then passes on
        // unchanged.
        throw;
    }
}

// "word/document.xml" gives "word/_rels/document.xml.rels", "document.xml" gives
// "_rels/document.xml.rels", and the empty name gives "_rels/.rels".
std::string OfficePackage::relationshipsPath(std::string_view part)
{
    std::string name = withoutLeadingSlash(part);
    std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + name + ".rels";
    return name.substr(0, slash + 1) + "_rels/" + name.substr(slash + 1) + ".rels";
}

// Turns a relationship target into a part name. "../media/a.png" from "word/charts/chart1.xml"
// starts with the segments word and charts, drops charts at "..", and yields "word/media/a.png".
std::string OfficePackage::resolve(std::string_view targetText, std::string_view from)
{
    std::string target(targetText);
    std::replace(target.begin(), target.end(), '\\', '/');
    // A fragment points inside the part and is no part of its name.
    if (auto hash = target.find('#'); hash != std::string::npos)
        target.resize(hash);
    std::vector<std::string> segments;
    if (!target.starts_with('/')) {
        segments = wordText::pieces(withoutLeadingSlash(from), '/');
        // Drops the source's file name, leaving its folder. The package itself has no segments to
        // drop.
        if (!segments.empty())
            segments.pop_back();
    }
    for (auto& piece : wordText::pieces(target, '/')) {
        if (piece == ".")
            continue;
        if (piece == "..") {
            // A ".." above the root is ignored: "../../a.xml" from "word/document.xml" gives
            // "a.xml".
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(std::move(piece));
    }
    std::string result;
    for (std::size_t i = 0; i < segments.size(); ++i)
        result += (i ? "/" : "") + segments[i];
    return result;
}

// A part without a relationships file simply has no relationships. Incomplete entries are skipped,
// and for a repeated Id the last one stays.
std::map<std::string, OfficePackage::RawRelationship> OfficePackage::rawRelationships(std::string_view part) const
{
    std::map<std::string, RawRelationship> result;
    std::string path = relationshipsPath(part);
    if (!lookup(path))
        return result;
    auto root = xml(path);
    for (const XML::Element* child : root->elements()) {
        if (child->name.local() != "Relationship")
            continue;
        auto id = child->attribute("", "Id");
        auto type = child->attribute("", "Type");
        auto target = child->attribute("", "Target");
        if (!id || !type || !target)
            continue;
        RawRelationship raw;
        raw.rawType = *type;
        raw.relationship.id = *id;
        // Keeps only the last piece, such as "image", so callers need not know which variant's
        // prefix was used.
        auto typePieces = wordText::pieces(*type, '/');
        raw.relationship.type = typePieces.empty() ? std::string() : typePieces.back();
        // A missing TargetMode compares unequal and so means internal.
        raw.relationship.external = child->attribute("", "TargetMode") == std::optional<std::string>("External");
        // An external target is often a URL, which resolving as a path would damage, so it stays
        // as written.
        raw.relationship.target = raw.relationship.external ? *target : resolve(*target, part);
        result[*id] = std::move(raw);
    }
    return result;
}

OfficePackage::Relationships OfficePackage::relationships(std::string_view part) const
{
    Relationships result;
    for (auto& [id, raw] : rawRelationships(part))
        result.emplace(id, raw.relationship);
    return result;
}

std::optional<std::string> OfficePackage::relatedPart(std::string_view from, std::string_view type) const
{
    // std::map keeps the Ids in plain string order.
    for (const auto& [id, relationship] : relationships(from)) {
        // In that order "rId10" is tried before "rId2".
        if (relationship.type != type || relationship.external)
            continue;
        // A target absent from the archive does not end the search; the next relationship of the
        // type gets its turn.
        if (auto entry = lookup(relationship.target))
            return entry->name;
    }
    return std::nullopt;
}

}
