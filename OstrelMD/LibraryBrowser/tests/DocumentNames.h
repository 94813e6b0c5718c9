#pragma once

#include <AppModel/LibraryDocument.h>

#include <string>
#include <vector>

namespace ostrel::testing {

// The documents' names in their order, to compare a list with one line of expected names.
inline std::vector<std::string> documentNames(const std::vector<LibraryDocument>& documents)
{
    std::vector<std::string> result;
    for (const auto& document : documents)
        result.push_back(document.name);
    return result;
}

}
