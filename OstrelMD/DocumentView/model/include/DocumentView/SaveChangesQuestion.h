#pragma once

#include <string>
#include <vector>

namespace ostrel {

// The question asked before unsaved edits would go (switching documents, closing a window,
// quitting), in the desktop's usual words; answered Cancel, Discard or Save.
struct SaveChangesQuestion {
    std::string heading;
    std::string body;

    // For the documents with unsaved edits, by their shown names (one or more).
    static SaveChangesQuestion forDocuments(const std::vector<std::string>& names);
};

}
