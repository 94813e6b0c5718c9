/*
 * Turns Markdown into one JSON array of tokens by rendering parts of it on several threads. The
 * text is cut at headings that follow a blank line, each part is rendered by its own
 * ScriptRenderer, and the arrays are joined in document order, where headings get their final
 * anchors. Whenever a cut could change the result, the whole text is rendered in one go instead.
 */
#include <RenderKit/ParallelTokens.h>

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostrel {

namespace {

// The parser's own line-ending normalization, so that parts are cut at true line ends.
std::string withLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\r') {
            out += text[index];
            continue;
        }
        out += '\n';
        // Takes "\r\n" as one line end, so "a\r\r\nb" becomes "a\n\nb".
        if (index + 1 < text.size() && text[index + 1] == '\n')
            ++index;
    }
    return out;
}

// The start of the first heading at the margin after a blank line, searching from the line
// feed at or after `from`; npos when there is none.
std::size_t nextPartStart(std::string_view text, std::size_t from)
{
    // Each feed found ends the line before a possibly blank one. In "a\n\n# B" the feed at 1 is
    // followed by the blank line's feed at 2, so the part starts at 3.
    for (std::size_t feed = text.find('\n', from); feed != std::string_view::npos; feed = text.find('\n', feed + 1)) {
        std::size_t index = feed + 1;
        while (index < text.size() && (text[index] == ' ' || text[index] == '\t'))
            ++index;
        if (index >= text.size() || text[index] != '\n')
            continue;
        const std::size_t start = index + 1;
        // Counting goes up to seven so that a run too long for a heading can be told from six
        // marks.
        std::size_t marks = 0;
        while (start + marks < text.size() && text[start + marks] == '#' && marks < 7)
            ++marks;
        if (marks < 1 || marks > 6)
            continue;
        const std::size_t after = start + marks;
        if (after == text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == '\n')
            return start;
    }
    return std::string_view::npos;
}

// Gives every heading its unique anchor in document order, as the renderer does for a whole
// text: a repeated slug takes the next free "-N" suffix after the last one it took.
class Anchors {
public:
    // The slugs "a", "a", "a-1", "a" give "a", "a-1", "a-1-1", "a-2": a suffixed anchor counts as
    // used for later slugs too.
    std::string next(std::string_view slug)
    {
        const std::string base = slug.empty() ? std::string("section") : std::string(slug);
        std::string anchor = base;
        if (m_used.contains(anchor)) {
            auto found = m_next.find(base);
            std::size_t suffix = found == m_next.end() ? 1 : found->second;
            while (m_used.contains(base + "-" + std::to_string(suffix)))
                ++suffix;
            anchor = base + "-" + std::to_string(suffix);
            m_next[base] = suffix + 1;
        }
        m_used.insert(anchor);
        return anchor;
    }

private:
    std::unordered_set<std::string> m_used;
    std::unordered_map<std::string, std::size_t> m_next;
};

// Appends the tokens of `run` (a JSON array) to `json` with each heading's bare slug replaced by
// its anchor. A slug holds letters, digits, '-' and '_' only, so it needs no JSON escape.
void appendNamed(std::string& json, std::string_view run, Anchors& anchors)
{
    // Strips the array's brackets, so `run` must hold at least "[]".
    run.remove_prefix(1);
    run.remove_suffix(1);
    if (run.empty())
        return;
    // More than the opening bracket means tokens were already written, so empty runs leave no
    // stray comma.
    if (json.size() > 1)
        json += ',';
    constexpr std::string_view heading = R"({"type":"heading_open",)";
    constexpr std::string_view idKey = R"("id":")";
    std::size_t copied = 0;
    for (std::size_t at = run.find(heading); at != std::string_view::npos; at = run.find(heading, at + heading.size())) {
        const std::size_t close = run.find('}', at);
        const std::size_t key = run.find(idKey, at);
        // An id past the first closing brace belongs to a later token; this heading is copied
        // unchanged.
        if (key == std::string_view::npos || key > close)
            continue;
        const std::size_t slugStart = key + idKey.size();
        const std::size_t slugEnd = run.find('"', slugStart);
        if (slugEnd == std::string_view::npos)
            break;
        json.append(run.substr(copied, slugStart - copied));
        json += anchors.next(run.substr(slugStart, slugEnd - slugStart));
        // The closing quote is not yet copied; it goes out with the next stretch or the final
        // append.
        copied = slugEnd;
    }
    json.append(run.substr(copied));
}

}

unsigned ParallelTokens::partCount(std::size_t size)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores this thread may run on, which can be fewer than the machine has; a failed
    // query gives one part.
    const int cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    const std::size_t bySize = std::max<std::size_t>(1, size / minimumPartSize);
    return unsigned(std::min<std::size_t>({ bySize, std::size_t(std::max(cores, 1)), maximumParts }));
}

std::string ParallelTokens::tokens(std::string_view markdown, unsigned parts, std::size_t pieceLength)
{
    std::string normalized;
    if (markdown.find('\r') != std::string_view::npos) {
        normalized = withLineFeeds(markdown);
        markdown = normalized;
    }
    // Captures `markdown` by reference, so it renders the normalized text.
    auto whole = [&] { return ScriptRenderer().tokens(markdown, pieceLength); };
    // A "]:" may define a link reference that other parts use, which they could not see when
    // rendered alone.
    if (parts <= 1 || markdown.find("]:") != std::string_view::npos)
        return whole();

    std::vector<std::size_t> starts { 0 };
    for (unsigned part = 1; part < parts; ++part) {
        // Keeps the starts rising when a part runs long: for 1000 bytes in 4 parts the targets are
        // 250, 500 and 750, but if the first cut lands at 600 the second search begins at 601.
        const std::size_t target = std::max(markdown.size() / parts * part, starts.back() + 1);
        const std::size_t start = nextPartStart(markdown, target);
        if (start == std::string_view::npos)
            break;
        starts.push_back(start);
    }
    if (starts.size() == 1)
        return whole();
    // The text's end closes the last part, so part i spans starts[i] to starts[i + 1].
    starts.push_back(markdown.size());

    const std::size_t count = starts.size() - 1;
    // Sized before any thread starts; each thread writes its own slot alone, so no lock is needed.
    std::vector<ScriptRenderer::TokenRun> runs(count);
    std::vector<std::exception_ptr> failures(count);
    auto make = [&](std::size_t part) {
        // An exception leaving a thread's function would end the process, so it is kept for the
        // calling thread.
        try {
            runs[part] = ScriptRenderer().tokenRun(markdown.substr(starts[part], starts[part + 1] - starts[part]), pieceLength);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        // The jthreads join at the end of this block, so the results are read after all parts are
        // done. The calling thread renders part 0 itself.
        std::vector<std::jthread> threads;
        for (std::size_t part = 1; part < count; ++part)
            threads.emplace_back(make, part);
        make(0);
    }
    for (const auto& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    // The last part is not checked, since no cut follows it.
    for (std::size_t part = 0; part + 1 < count; ++part) {
        if (runs[part].openAtEnd) {
            runs.clear();
            return whole();
        }
    }

    std::size_t size = 2;
    for (const auto& run : runs)
        size += run.json.size();
    std::string json = "[";
    json.reserve(size + size / 64);
    Anchors anchors;
    for (auto& run : runs) {
        appendNamed(json, run.json, anchors);
        // Frees each run's buffer once copied, which clear() need not do, so the memory held
        // shrinks as the joining goes on.
        std::string().swap(run.json);
    }
    json += ']';
    return json;
}

}
