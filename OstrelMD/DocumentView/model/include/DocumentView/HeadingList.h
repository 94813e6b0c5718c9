#pragma once

#include <RenderKit/RenderedHeading.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ostrel {

// A list of headings held shared, never copied: the outline a page tells is the reader's and the
// window's at once, though a long document's runs to hundreds of thousands of headings.
// Read as the vector it holds.
class HeadingList {
public:
    using value_type = RenderedHeading;
    using const_iterator = std::vector<RenderedHeading>::const_iterator;
    using iterator = const_iterator;

    HeadingList() = default;
    HeadingList(std::vector<RenderedHeading> list)
        : m_list(std::make_shared<const std::vector<RenderedHeading>>(std::move(list)))
    {
    }
    HeadingList(std::initializer_list<RenderedHeading> list)
        : HeadingList(std::vector<RenderedHeading>(list))
    {
    }
    HeadingList(std::shared_ptr<const std::vector<RenderedHeading>> list)
        : m_list(std::move(list))
    {
    }

    const std::vector<RenderedHeading>& list() const
    {
        static const std::vector<RenderedHeading> none;
        return m_list ? *m_list : none;
    }
    operator const std::vector<RenderedHeading>&() const { return list(); }
    const std::shared_ptr<const std::vector<RenderedHeading>>& shared() const { return m_list; }

    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const RenderedHeading& operator[](std::size_t index) const { return list()[index]; }

    friend bool operator==(const HeadingList& one, const HeadingList& other)
    {
        return one.m_list == other.m_list || one.list() == other.list();
    }
    friend bool operator==(const HeadingList& one, const std::vector<RenderedHeading>& other) { return one.list() == other; }

private:
    std::shared_ptr<const std::vector<RenderedHeading>> m_list;
};

}
