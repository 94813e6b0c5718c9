/*
 * Maps each colour role to a colour string and holds one shared default style, in which plain text
 * has an empty string for its colour.
 */
#include <EditorKit/SourceStyle.h>

namespace ostrel {

const std::string& SourceStyle::color(SourceColor role) const
{
    switch (role) {
    case SourceColor::text:
        return text;
    case SourceColor::marker:
        return marker;
    case SourceColor::code:
        return code;
    case SourceColor::link:
        return link;
    }
    return text;
}

const SourceStyle& SourceStyle::standard()
{
    static const SourceStyle style { "", "rgba(128,128,128,0.85)", "#9141ac", "#3584e4" };
    return style;
}

}
