/*
 * Prefixes the lowered name, so file and label ids never collide.
 */
#include <Projects/ShownLabel.h>

#include "LabelText.h"

namespace ostrel {

std::string ShownLabel::id() const
{
    return (fromFile ? "file:" : "label:") + labeltext::lowered(name);
}

}
