#pragma once

#include <EditorKit/TextRange.h>

#include <string_view>

namespace ostrel::FocusRange {

// The focused paragraph of focus mode: the run of non-blank lines around the selection, with their
// line breaks. A caret on a blank line focuses that line alone; a caret after a final line break
// focuses nothing (an empty range at the end). Cost bounded by the paragraph's size.
TextRange paragraph(std::u16string_view text, TextRange selection);

}
