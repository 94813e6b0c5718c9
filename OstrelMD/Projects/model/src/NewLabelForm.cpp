#include <Projects/NewLabelForm.h>

#include <Projects/LabelOperations.h>

namespace ostrel {

bool NewLabelForm::canCreate() const
{
    return LabelOperations(m_model).canUseLabelName(name, std::nullopt);
}

bool NewLabelForm::showsTakenMessage() const
{
    // Only spaces and tabs count as blank here: a name of line breaks still shows the message.
    bool blank = name.find_first_not_of(" \t") == std::string::npos;
    return !blank && !canCreate();
}

void NewLabelForm::create(UndoManager* undoManager) const
{
    std::vector<Uuid> pointers(m_request.pointers.begin(), m_request.pointers.end());
    (void)LabelOperations(m_model).createLabel(name, tint, pointers, undoManager);
}

}
