#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

// A text that is never changed once made, shared by all its copies: a long document that the
// pane keeps and hands to the reader, which keeps it too, is held once. Copies may go to other
// threads; only the text's owner count is shared between them.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text)
        : m_text(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
    {
    }
    SharedText(const char* text)
        : SharedText(std::string(text))
    {
    }
    SharedText(std::string_view text)
        : SharedText(std::string(text))
    {
    }
    // Shares a text already held elsewhere, without a copy.
    explicit SharedText(std::shared_ptr<const std::string> text)
        : m_text(text && !text->empty() ? std::move(text) : nullptr)
    {
    }

    const std::string& str() const { return m_text ? *m_text : none(); }
    // The text as held, to be shared further; null for an empty text.
    const std::shared_ptr<const std::string>& shared() const { return m_text; }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* data() const { return str().data(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.m_text == b.m_text || a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    static const std::string& none()
    {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> m_text;
};

}
