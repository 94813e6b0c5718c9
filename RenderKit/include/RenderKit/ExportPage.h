#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

// The self-contained HTML page of an export: the body as the reader shows it, the reader's
// stylesheets inlined and a policy that lets the file load nothing from outside.
namespace ExportPage {

// The whole page around `body` (inserted unchanged); the title is escaped.
std::string page(std::string_view body, std::string_view title);
// "&", "<", ">" and the double quote as entities, the ampersand first.
std::string escapeTitle(std::string_view title);
// "data:TYPE;base64,..." on one line.
std::string dataURI(std::string_view bytes, std::string_view type);
// reader.css then highlight.css of the bundled web root, joined by a line feed; made once per
// process. Files that are missing or not UTF-8 are left out; no web root gives "".
const std::string& styles();
// The same from a given folder, read each time.
std::string stylesFrom(const std::filesystem::path& webRoot);

}

}
