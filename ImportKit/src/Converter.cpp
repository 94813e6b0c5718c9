/*
 * Turns an opened Word package into a document with its images and an import report. The
 * constructor reads everything the walk needs: styles, numbering, the main part's relationships
 * and the notes. convert() then walks the body through blocks(), which sends paragraphs and tables
 * to an Assembler and recurses into wrappers. Notes are numbered as the body refers to them, so
 * their bodies are built after it, and links are resolved last, once every heading is known.
 */
#include "ConverterPrivate.h"

#include "WordNamesPrivate.h"

#include <set>

namespace ostrel::docx {

using wordNames::w;

namespace {

constexpr int maximumTextBoxPasses = 16;

}

Converter::Converter(OfficePackage openedPackage, std::string folder)
    : package(std::move(openedPackage))
    , assetsFolder(std::move(folder))
{
    const std::string& main = package.mainPart();
    std::shared_ptr<const XML::Element> stylesTree;
    if (auto part = package.relatedPart(main, "styles"))
        stylesTree = package.xml(*part);
    // With no styles part the pointer is null and the styles are empty. They must be ready before
    // the numbering, which is given them.
    styles = WordStyles(stylesTree.get());
    std::shared_ptr<const XML::Element> numberingTree;
    if (auto part = package.relatedPart(main, "numbering"))
        numberingTree = package.xml(*part);
    numbering = WordNumbering(numberingTree.get(), styles);
    relationships = std::make_shared<const OfficePackage::Relationships>(package.relationships(main));
    for (std::string kind : { "footnote", "endnote" }) {
        auto part = package.relatedPart(main, kind + "s");
        if (!part)
            continue;
        auto tree = package.xml(*part);
        auto partRelationships = std::make_shared<const OfficePackage::Relationships>(package.relationships(*part));
        for (const XML::Element* note : tree->elements(w, kind)) {
            // Only normal notes are kept, and a note without a type counts as normal. Others, such
            // as separator lines, hold no text of the document.
            if (note->attribute(w, "type").value_or("normal") != "normal")
                continue;
            auto id = note->attribute(w, "id");
            if (!id)
                continue;
            // Keys look like "footnote:2", so a footnote and an endnote with the same id stay
            // apart. The tree is stored too because the element pointers reach into it, and the
            // relationships because ids are local to each part.
            noteContent[kind + ":" + *id] = NoteContent { tree, note->elements(), partRelationships };
        }
    }
}

DocxImport Converter::convert()
{
    auto root = package.xml(package.mainPart());
    const XML::Element* body = root->element(w, "body");
    if (!body)
        return DocxImport {};
    countHeadersAndComments();
    std::vector<Block> result = assembledBlocks(body->elements());
    // A title was stored at level 0, so the shift puts it at 1 and a level 1 heading at 2, while 6
    // stays 6. Notes are appended later and are not shifted.
    if (hasTitle) {
        for (Block& block : result) {
            if (auto* heading = std::get_if<Block::Heading>(&block.value))
                heading->level = std::min<std::int64_t>(heading->level + 1, 6);
        }
    }
    if (!noteOrder.empty())
        result.push_back(Block::notes(noteBodies()));
    // The main part's tree can be as large as the document made from it: it goes before the
    // links are rewritten, which may copy a paragraph's inlines.
    body = nullptr;
    root.reset();
    // Images and report are moved out, and counters and note numbers are not reset, so a converter
    // serves one call.
    DocxImport import;
    import.document.blocks = resolveLinks(std::move(result));
    import.images = std::move(images);
    import.report = std::move(report);
    return import;
}

void Converter::blocks(const Elements& elements, Assembler& assembler)
{
    for (const XML::Element* element : elements) {
        const std::string& local = element->name.local();
        if (element->name.namespaceURI() != w) {
            // The alternatives hold the same content in several forms, so only the fallback is
            // walked.
            if (local == "AlternateContent") {
                blocks(fallbackContent(element->elements()), assembler);
            } else {
                countUnknown(local);
            }
            continue;
        }
        if (local == "p") {
            paragraph(*element, assembler);
            flushTextBoxes(assembler);
        } else if (local == "tbl") {
            // Whatever is open must reach the output before the table, or it would end up behind
            // it.
            assembler.flushCode();
            assembler.flushQuote();
            assembler.closeAllLists();
            if (auto block = table(*element))
                assembler.output.push_back(std::move(*block));
        } else if (local == "sdt") {
            auto children = element->elements();
            if (skipsContentControl(children))
                continue;
            if (const XML::Element* content = element->element(w, "sdtContent"))
                blocks(content->elements(), assembler);
        } else if (local == "customXml" || local == "smartTag") {
            blocks(element->elements(), assembler);
        } else if (local == "ins" || local == "moveTo") {
            // Insertions are kept and deletions skipped, so the text reads as if every change had
            // been accepted.
            report.trackedChanges = true;
            blocks(element->elements(), assembler);
        } else if (local == "del" || local == "moveFrom") {
            report.trackedChanges = true;
        } else if (local == "altChunk") {
            countUnknown(local);
        } else if (local == "sectPr" || local == "bookmarkStart" || local == "bookmarkEnd" || local == "proofErr"
            || local == "permStart" || local == "permEnd" || local == "commentRangeStart" || local == "commentRangeEnd") {
            continue;
        } else {
            // An unknown wrapper is reported, but its children are still walked so that text
            // inside it is not lost.
            countUnknown(local);
            blocks(element->elements(), assembler);
        }
    }
}

Elements Converter::fallbackContent(const Elements& children)
{
    for (const XML::Element* child : children) {
        if (child->name.local() == "Fallback")
            return child->elements();
    }
    return {};
}

void Converter::flushTextBoxes(Assembler& assembler)
{
    for (int pass = 0; pass < maximumTextBoxPasses && !pendingTextBoxes.empty(); ++pass) {
        // The list is taken out first because walking a box can queue further boxes in
        // pendingTextBoxes.
        std::vector<Elements> taken = std::move(pendingTextBoxes);
        pendingTextBoxes.clear();
        for (const Elements& content : taken)
            blocks(content, assembler);
    }
    pendingTextBoxes.clear();
}

std::vector<Block> Converter::assembledBlocks(const Elements& elements)
{
    Assembler assembler;
    blocks(elements, assembler);
    assembler.finish();
    return std::move(assembler.output);
}

void Converter::countHeadersAndComments()
{
    // A set, because several relationships may name one target: two that lead to the same header
    // count once.
    std::set<std::string> targets;
    for (const auto& [id, relationship] : *relationships) {
        if (relationship.type == "header" || relationship.type == "footer")
            targets.insert(relationship.target);
    }
    report.headersAndFooters = std::int64_t(targets.size());
    try {
        auto part = package.relatedPart(package.mainPart(), "comments");
        if (!part)
            return;
        auto tree = package.xml(*part);
        report.comments = std::int64_t(tree->elements(w, "comment").size());
    } catch (const OfficePackage::Failure&) {
        // Comments are only counted; a damaged comments part leaves the count at zero.
    }
}

std::optional<std::int64_t> Converter::noteNumber(const std::string& key)
{
    // A reference inside a note gets no number, so noteOrder cannot grow while noteBodies()
    // iterates over it.
    if (inNote || !noteContent.contains(key))
        return std::nullopt;
    if (auto it = noteNumbers.find(key); it != noteNumbers.end())
        return it->second;
    // Numbers follow first use, and footnotes and endnotes share them: footnote:3, endnote:2,
    // footnote:3 give 1, 2, 1.
    noteOrder.push_back(key);
    noteNumbers[key] = std::int64_t(noteOrder.size());
    return std::int64_t(noteOrder.size());
}

std::vector<std::vector<Block>> Converter::noteBodies()
{
    auto mainRelationships = relationships;
    inNote = true;
    report.notes = std::int64_t(noteOrder.size());
    std::vector<std::vector<Block>> bodies;
    for (const std::string& key : noteOrder) {
        auto it = noteContent.find(key);
        if (it == noteContent.end()) {
            // The empty body keeps later bodies in step with their numbers.
            bodies.emplace_back();
            continue;
        }
        // Relationship ids in a note belong to the note's part, so that part's table stands in
        // until the main one is put back below.
        relationships = it->second.relationships;
        bodies.push_back(assembledBlocks(it->second.elements));
    }
    inNote = false;
    relationships = std::move(mainRelationships);
    return bodies;
}

}
