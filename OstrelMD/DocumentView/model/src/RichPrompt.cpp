/*
 * Keeps the state and wording of the prompt that asks for a link or an image. Whenever observers
 * are told of a prompt change, both fields are emptied, so one prompt's answer never fills the
 * next. Confirming takes the answer, closes the prompt, then hands the answer to the insert
 * callback.
 */
#include <DocumentView/RichPrompt.h>

namespace ostrel {

namespace {

// Blank text gives an empty string. For "  a b " first is 2 and last is 4, so three characters
// remain.
std::string trimmed(const std::string& text)
{
    constexpr const char* blank = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blank);
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(blank);
    return text.substr(first, last - first + 1);
}

}

RichPromptModel::RichPromptModel(Insert insert)
    : m_insert(std::move(insert))
{
    // The callback holds `this`, so the model must stay at its address while observed.
    m_promptChanges = m_prompt.observe([this](const std::optional<RichPrompt>&) {
        m_address.set(std::string());
        m_text.set(std::string());
    });
}

bool RichPromptModel::isImage() const
{
    return m_prompt.get() && m_prompt.get()->kind == RichPrompt::Kind::image;
}

std::string RichPromptModel::title() const
{
    return isImage() ? "Insert Image" : "Insert Link";
}

std::string RichPromptModel::addressPlaceholder() const
{
    return isImage() ? "Address or file path" : "Address";
}

std::string RichPromptModel::textPlaceholder() const
{
    return isImage() ? "Description" : "Text to show";
}

std::string RichPromptModel::message() const
{
    return isImage() ? "A path such as images/photo.png is read beside this document."
                     : "Leave the text empty to use the selection or the address.";
}

void RichPromptModel::confirm()
{
    // All three are copied before the prompt closes, because closing it empties the fields.
    auto request = m_prompt.get();
    auto address = trimmed(m_address.get());
    std::string text = m_text.get();
    // The alert closes before the answer goes out, so an insert that raises a new request keeps it.
    m_prompt.set(std::nullopt);
    // A blank address closes the prompt without inserting. The text goes out untrimmed and may be
    // empty.
    if (!request || address.empty() || !m_insert)
        return;
    m_insert(request->kind, address, text);
}

void RichPromptModel::cancel()
{
    m_prompt.set(std::nullopt);
}

}
