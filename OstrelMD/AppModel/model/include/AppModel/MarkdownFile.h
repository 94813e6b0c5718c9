#pragma once

#include <filesystem>

namespace ostrel {

// Whether a path names a file the library takes as a document: an absolute path that does not
// end in a separator, whose lower-cased extension is a markdown one (md, markdown, mdown, mkd,
// mdwn, mmd), or whose extension's content type is markdown or plain text.
bool isMarkdownFile(const std::filesystem::path& url);

}
