/*
 * Spells out XML namespace URIs; w and r are the transitional forms that parsing maps strict ones
 * to.
 */
#pragma once

#include <string_view>

namespace ostrel::wordNames {

constexpr std::string_view w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view o = "urn:schemas-microsoft-com:office:office";

}
