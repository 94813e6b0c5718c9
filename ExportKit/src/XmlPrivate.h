/*
 * Holds the XML declaration and the namespace names of WordprocessingML and its package format as
 * compile-time string views.
 */
#pragma once

#include <string_view>

namespace ostrel::xml {

/* Ends with a line feed, so the root element can be appended directly. */
inline constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

inline constexpr std::string_view wordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
/* For r: attributes such as r:id inside a part. The similar packageRelationships is a different
   namespace, for the relationship parts themselves. */
inline constexpr std::string_view relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view wordDrawing = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view drawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view picture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view contentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view packageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";

}
