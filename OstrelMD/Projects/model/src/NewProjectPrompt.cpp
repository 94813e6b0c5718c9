/*
 * Holds the pending new-project request and the typed name until create hands both to m_create.
 */
#include <Projects/NewProjectPrompt.h>

#include "LabelText.h"

namespace ostrel {

void NewProjectPromptState::setRequest(std::optional<NewProjectRequest> request)
{
    // An equal request returns early so it cannot overwrite a typed name.
    if (request == m_request)
        return;
    if (request)
        name = request->suggestedName;
    m_request = std::move(request);
}

std::string NewProjectPromptState::trimmedName() const
{
    return labeltext::trimmed(name);
}

void NewProjectPromptState::create()
{
    if (!m_request)
        return;
    auto request = std::move(*m_request);
    // Cleared before the callback, so a second create does nothing.
    m_request.reset();
    auto trimmed = trimmedName();
    if (trimmed.empty() || !m_create)
        return;
    m_create(trimmed, request);
}

}
