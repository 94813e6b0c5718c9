#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The only two ways document text enters an exported XML part. Both drop what XML 1.0 cannot
// hold (control characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, and
// bytes that are not UTF-8).

// Element content: "<", ">" and "&" escaped; tab, line feed and carriage return kept.
std::string xmlText(std::string_view text);
void appendXmlText(std::string& out, std::string_view text);

// Attribute values: also the quotes escaped, and tab, line feed and carriage return written as
// character references so that attribute normalisation keeps them.
std::string xmlAttribute(std::string_view text);
void appendXmlAttribute(std::string& out, std::string_view text);

}
