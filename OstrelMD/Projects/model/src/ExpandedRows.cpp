#include <Projects/ExpandedRows.h>

#include <AppModel/IDList.h>
#include <PlatformKit/Settings.h>

#include <algorithm>
#include <vector>

namespace ostrel {

std::set<Uuid> ExpandedRows::ids() const
{
    return decodeIDList(m_settings.stringValue(m_key, ""));
}

bool ExpandedRows::isExpanded(const Uuid& id) const
{
    return ids().contains(id);
}

void ExpandedRows::setExpanded(const Uuid& id, bool expanded)
{
    auto set = ids();
    if (expanded)
        set.insert(id);
    else
        set.erase(id);
    m_settings.setString(m_key, encode(set));
}

std::string ExpandedRows::encode(const std::set<Uuid>& ids)
{
    std::vector<std::string> texts;
    texts.reserve(ids.size());
    for (const auto& id : ids)
        texts.push_back(id.toString());
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty())
            joined += ',';
        joined += text;
    }
    return joined;
}

}
