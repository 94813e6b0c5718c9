/*
 * Builds a short plain text on the product version, the system and the update status, pulling each
 * part from a callback when asked.
 */
#include <Support/SupportInfo.h>

namespace ostrel {

namespace {

std::string lineOf(const std::function<std::string()>& source)
{
    // An unset source gives an empty line, since calling an empty std::function throws.
    return source ? source() : std::string();
}

std::string withoutVersionWord(std::string text)
{
    static constexpr std::string_view word = "Version ";
    for (auto found = text.find(word); found != std::string::npos; found = text.find(word, found))
        text.erase(found, word.size());
    return text;
}

}

std::string supportInfoText(const SupportInfoSources& sources)
{
    return "Ostrel MD " + withoutVersionWord(lineOf(sources.versionLine)) + "\n" + lineOf(sources.systemLine)
        + "\nUpdates: " + lineOf(sources.updateStatus);
}

}
