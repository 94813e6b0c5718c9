/*
 * Gathers the values fixed at build time into one dictionary, made on first use and shared from
 * then on, and looks up single values in it.
 */
#include <Settings/BuildInfo.h>

#include "BuildInfoValues.h"

namespace ostrel {

const InfoDictionary& buildInfo()
{
    static const InfoDictionary info = [] {
        InfoDictionary values;
        auto put = [&values](std::string_view key, const char* value) {
            // Null and empty values are left out, so infoValue reports them as absent and callers
            // can fall back.
            if (value && *value)
                values.emplace(std::string(key), value);
        };
        put(BuildInfoKeys::version, buildInfoVersion);
        put(BuildInfoKeys::build, buildInfoBuild);
        put(BuildInfoKeys::updateFeed, buildInfoUpdateFeed);
        put(BuildInfoKeys::updatePublicKey, buildInfoUpdatePublicKey);
        put(BuildInfoKeys::serviceURL, buildInfoServiceURL);
        put(BuildInfoKeys::productID, buildInfoProductID);
        return values;
    }();
    return info;
}

std::optional<std::string> infoValue(const InfoDictionary& info, std::string_view key)
{
    auto found = info.find(key);
    if (found == info.end())
        return std::nullopt;
    return found->second;
}

}
