/*
 * Words the question asked before unsaved changes are lost. A single document is named within the
 * sentence; otherwise the names follow a blank line, one to a line, and an empty list leaves just
 * the general warning.
 */
#include <DocumentView/SaveChangesQuestion.h>

namespace ostrel {

SaveChangesQuestion SaveChangesQuestion::forDocuments(const std::vector<std::string>& names)
{
    constexpr const char* lossWarning = "Changes which are not saved will be permanently lost.";
    SaveChangesQuestion question { "Save Changes?", "" };
    if (names.size() == 1) {
        question.body = "\u201c" + names.front() + "\u201d contains unsaved changes. " + lossWarning;
        return question;
    }
    question.body = std::string("Open documents contain unsaved changes. ") + lossWarning + "\n";
    for (const auto& name : names)
        question.body += "\n" + name;
    return question;
}

}
