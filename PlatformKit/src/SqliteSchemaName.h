#pragma once

#include <PlatformKit/SqliteDatabase.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace ostrel {

// A schema name (main, or one given to attach) as SQL may name it: letters, digits and "_",
// quoted; anything else is refused, since a schema name cannot be a bound parameter.
inline bool isSchemaName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

inline std::string checkedSchemaName(std::string_view name)
{
    if (!isSchemaName(name))
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: not a schema name: " + std::string(name));
    // Checked above to hold only identifier characters; the quotes keep keywords usable.
    return "\"" + std::string(name) + "\"";
}

}
