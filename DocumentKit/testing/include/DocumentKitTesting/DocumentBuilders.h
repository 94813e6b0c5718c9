#pragma once

#include <DocumentKit/MarkdownDocument.h>

#include <string>
#include <utility>
#include <vector>

// Short names for building documents in the tests of every kit that reads or writes them.
namespace ostrel::testing {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;
using Image = MarkdownDocument::Image;
using List = MarkdownDocument::List;
using ListItem = MarkdownDocument::ListItem;
using Table = MarkdownDocument::Table;

inline Inline text(std::string value) { return Inline::text(std::move(value)); }
inline Block paragraph(std::vector<Inline> content) { return Block::paragraph(std::move(content)); }

}
