#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// Typing a source editor without a view keeps while a long text still goes in: each is reported
// at once, as the real editor's change report comes, and made when the fill ends.
class WaitingEdits {
public:
    bool holds() const { return !m_waiting.empty(); }
    void whenIn(std::function<void()> done)
    {
        if (m_waiting.empty())
            done();
        else
            m_whenIn.push_back(std::move(done));
    }
    void keep(std::string text, const std::function<void()>& reportChange)
    {
        m_waiting.push_back(std::move(text));
        if (reportChange)
            reportChange();
    }
    // Makes each kept edit through edit(), then tells those who waited.
    template <typename Edit>
    void fillEnds(Edit&& edit)
    {
        for (auto& text : std::exchange(m_waiting, {}))
            edit(std::move(text));
        for (auto& done : std::exchange(m_whenIn, {}))
            done();
    }

private:
    std::vector<std::string> m_waiting;
    std::vector<std::function<void()>> m_whenIn;
};

}
