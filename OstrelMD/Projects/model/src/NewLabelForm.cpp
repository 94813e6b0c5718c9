#include <Projects/NewLabelForm.h>

#include <Projects/LabelOperations.h>

#include "LabelText.h"

namespace ostrel {

bool NewLabelForm::canCreate() const
{
    return LabelOperations(m_model).canUseLabelName(name, std::nullopt);
}

bool NewLabelForm::showsTakenMessage() const
{
    // A blank name (line breaks included) is not "already used": it only disables Create.
    return !labeltext::trimmed(name).empty() && !canCreate();
}

void NewLabelForm::create(UndoManager* undoManager) const
{
    std::vector<Uuid> pointers(m_request.pointers.begin(), m_request.pointers.end());
    (void)LabelOperations(m_model).createLabel(name, tint, pointers, undoManager);
}

}
