/*
 * Stands in for the rendered page in tests of the reader tools: searches are answered from a plain
 * string, and find, step, clear and scroll requests are recorded or counted for the test to check.
 * A find stores its result and the step calls move the index inside it, so a step moves only after
 * a find that matched.
 */
#pragma once

#include <DocumentView/DocumentReader.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::testing {

// A reader page over a plain text: counts the query's occurrences (without regard to case, like
// the page) and steps through them in a ring. Records what it was asked.
class SearchingReader final : public DocumentReader {
public:
    explicit SearchingReader(std::string text = {})
        : text(std::move(text))
    {
    }

    Task<std::optional<LineDiffResult>> present(ReaderDocument, std::optional<ReaderAnchor>) override { co_return std::nullopt; }
    Task<int> markChanges(std::vector<std::pair<int, int>>) override { co_return 0; }
    Task<void> clearChanges() override { co_return; }
    void setLocalImageAccess(LocalImageAccess) override { }
    void setDocumentImageLoader(ImageLoader) override { }
    Task<void> scroll(ReaderAnchor anchor) override
    {
        scrolls.push_back(anchor);
        co_return;
    }
    Task<FindResult> find(std::string query) override
    {
        queries.push_back(query);
        // The index counts from zero, and -1 goes with no match: an empty or absent query gives {
        // 0, -1 }.
        m_result = FindResult { count(query), count(query) > 0 ? 0 : -1 };
        co_return m_result;
    }
    Task<FindResult> findNext() override
    {
        ++nextSteps;
        // A count of 0 would make the modulo divide by zero. With 3 matches, index 2 wraps to (2 +
        // 1) % 3 = 0.
        if (m_result.count > 0)
            m_result.index = (m_result.index + 1) % m_result.count;
        co_return m_result;
    }
    Task<FindResult> findPrevious() override
    {
        ++previousSteps;
        // Adding the count first keeps the sum from going negative: with 3 matches, index 0
        // becomes (0 + 3 - 1) % 3 = 2.
        if (m_result.count > 0)
            m_result.index = (m_result.index + m_result.count - 1) % m_result.count;
        co_return m_result;
    }
    Task<void> clearFind() override
    {
        ++clears;
        m_result = FindResult::none();
        co_return;
    }

    int count(const std::string& query) const
    {
        // An empty needle is found at every position and would not move the loop below forward, so
        // it would never end.
        if (query.empty())
            return 0;
        auto lower = [](std::string value) {
            for (auto& character : value)
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            return value;
        };
        const auto haystack = lower(text);
        const auto needle = lower(query);
        int found = 0;
        // The search resumes after the whole match, so overlaps are not counted: "aa" occurs twice
        // in "aaaa", not three times.
        for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
            ++found;
        return found;
    }

    std::string text;
    std::vector<std::string> queries;
    std::vector<ReaderAnchor> scrolls;
    int nextSteps = 0;
    int previousSteps = 0;
    int clears = 0;

private:
    FindResult m_result;
};

inline void tick(VirtualClock& clock, Duration duration)
{
    clock.advance(duration);
    MainLoop::runPending();
}

}
