#include <DocumentView/ReaderSession.h>

#include <RenderKit/RichTextController.h>

#include <algorithm>
#include <ranges>

namespace ostrel {

ReaderSession::ReaderSession(DocumentReader& reader)
    : m_reader(reader)
    , m_headingsWritten(headings.observe([this](const HeadingList&) { m_toldHeadings.reset(); }))
{
}

void ReaderSession::raise(const Banner& banner)
{
    if (banner.mayReplace(currentBanner()))
        m_banner.set(banner);
}

void ReaderSession::clearBanner()
{
    if (m_banner.get())
        m_banner.set(std::nullopt);
}

void ReaderSession::reset()
{
    clearBanner();
    findShown.set(false);
    findQuery.set(std::string());
    findResult.set(FindResult::none());
}

void ReaderSession::clearOutline()
{
    // Emptied, it is no document's outline.
    headingsDocument.set(std::nullopt);
    headings.set({});
    currentHeadingID.set(std::nullopt);
    m_readPlace.reset();
}

int ReaderSession::lineReadIn(const std::optional<Uuid>& document) const
{
    return m_readPlace && m_readPlace->document == document ? m_readPlace->line : 0;
}

void ReaderSession::setCurrentHeading(int line)
{
    std::optional<std::string> current;
    // In document order: the rest lie below `line`.
    for (const auto& heading : headings.get()) {
        if (heading.line > line)
            break;
        current = heading.id;
    }
    currentHeadingID.set(std::move(current));
}

namespace {

bool listed(const RenderedHeading& heading)
{
    return heading.level >= 1 && heading.level <= 4;
}

}

void ReaderSession::showSourceOutline(std::vector<RenderedHeading> made, const Uuid& document)
{
    if (headingsDocument.get() == document)
        return;
    std::erase_if(made, [](const RenderedHeading& heading) { return !listed(heading); });
    headings.set(std::move(made));
    headingsDocument.set(document);
    setCurrentHeading(lineReadIn(document));
}

void ReaderSession::showEditedOutline(std::vector<RenderedHeading> made, const Uuid& document)
{
    std::erase_if(made, [](const RenderedHeading& heading) { return !listed(heading); });
    headings.set(std::move(made));
    headingsDocument.set(document);
    setCurrentHeading(lineReadIn(document));
}

void ReaderSession::handle(const ReaderEvent& event, std::optional<Uuid> document)
{
    if (const auto* anchor = std::get_if<ReaderEvent::Anchor>(&event.value)) {
        m_readPlace = ReadPlace { document, anchor->anchor.line };
        setCurrentHeading(anchor->anchor.line);
    } else if (const auto* outline = std::get_if<ReaderEvent::Outline>(&event.value)) {
        // The page reports the outline after every render, mostly the same list: tens of
        // thousands of headings in a long document were copied at each keystroke to be found
        // equal. A list told anew is compared before it is copied.
        const bool taken = outline->shared && outline->shared == m_toldHeadings;
        if (!taken && !std::ranges::equal(outline->headings() | std::views::filter(listed), headings.get())) {
            // Held as told when all of it is listed: a copy held a long document's outline twice.
            if (std::ranges::all_of(outline->headings(), listed)) {
                headings.set(HeadingList(outline->shared));
            } else {
                std::vector<RenderedHeading> kept;
                std::ranges::copy_if(outline->headings(), std::back_inserter(kept), listed);
                headings.set(std::move(kept));
            }
        }
        m_toldHeadings = outline->shared;
        // A render keeps the reader where it was: the heading at its top, not the document's first.
        const int line = lineReadIn(document);
        headingsDocument.set(std::move(document));
        setCurrentHeading(line);
    } else if (std::holds_alternative<ReaderEvent::PageFailed>(event.value)) {
        // A page that failed tells no outline: the document has none to show, rather than one
        // waited for until the page is tried again.
        headings.set({});
        headingsDocument.set(std::move(document));
        currentHeadingID.set(std::nullopt);
    } else if (std::holds_alternative<ReaderEvent::Escape>(event.value)) {
        if (findShown.get()) {
            startDetached(closeFind());
        } else if (const auto* banner = currentBanner(); banner && banner->kind == Banner::Kind::updated) {
            startDetached(dismissChanges());
        }
    }
}

Task<void> ReaderSession::runFind()
{
    std::string query = findQuery.get();
    FindResult result;
    if (auto* editor = richEditor())
        result = co_await editor->find(std::move(query));
    else
        result = co_await m_reader.find(std::move(query));
    findResult.set(result);
}

Task<void> ReaderSession::step(bool forward)
{
    if (!findShown.get())
        findShown.set(true);
    // The first step after typing, an attach or a search without matches searches afresh.
    if (findResult.get().count < 1) {
        co_await runFind();
        co_return;
    }
    // Plain branches: g++ 12 runs both awaits of a conditional expression.
    FindResult result;
    auto* editor = richEditor();
    if (editor && forward)
        result = co_await editor->findNext();
    else if (editor)
        result = co_await editor->findPrevious();
    else if (forward)
        result = co_await m_reader.findNext();
    else
        result = co_await m_reader.findPrevious();
    findResult.set(result);
}

Task<void> ReaderSession::findNext()
{
    return step(true);
}

Task<void> ReaderSession::findPrevious()
{
    return step(false);
}

Task<void> ReaderSession::closeFind()
{
    findShown.set(false);
    findResult.set(FindResult::none());
    if (auto* editor = richEditor())
        co_await editor->clearFind();
    else
        co_await m_reader.clearFind();
}

std::string ReaderSession::findStatus() const
{
    if (findQuery.get().empty())
        return {};
    const auto& result = findResult.get();
    if (result.count < 1)
        return "No matches";
    return std::to_string(result.index + 1) + " of " + std::to_string(result.count);
}

RichTextController* ReaderSession::richEditor() const
{
    auto alive = m_richEditorAlive.lock();
    return alive && *alive ? m_richEditor : nullptr;
}

Task<void> ReaderSession::attachRichEditor(RichTextController* editor)
{
    auto* attached = richEditor();
    if (editor == attached)
        co_return;
    if (findResult.get().count > 0) {
        if (attached)
            co_await attached->clearFind();
        else
            co_await m_reader.clearFind();
    }
    m_richEditor = editor;
    m_richEditorAlive = editor ? editor->lifetime() : std::weak_ptr<bool>();
    findResult.set(FindResult::none());
    if (findShown.get() && !findQuery.get().empty())
        co_await runFind();
}

Task<void> ReaderSession::scrollToHeading(std::string id)
{
    const auto& list = headings.get();
    auto found = std::ranges::find_if(list, [&](const RenderedHeading& heading) { return heading.id == id; });
    if (found == list.end())
        co_return;
    int line = found->line;
    m_readPlace = ReadPlace { headingsDocument.get(), line };
    chosenHeading.set(id);
    currentHeadingID.set(std::move(id));
    co_await m_reader.scroll(ReaderAnchor { line, 0 });
}

Task<void> ReaderSession::dismissChanges()
{
    if (const auto* banner = currentBanner(); banner && banner->kind == Banner::Kind::updated)
        m_banner.set(std::nullopt);
    co_await m_reader.clearChanges();
}

}
