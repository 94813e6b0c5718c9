/*
 * Maps a topic to its raw text and its title, and raw text back to a topic.
 */
#include <Support/SupportTopic.h>

namespace ostrel {

std::string_view rawValue(SupportTopic topic)
{
    switch (topic) {
    case SupportTopic::problem:
        return "problem";
    case SupportTopic::question:
        return "question";
    }
    return {};
}

std::optional<SupportTopic> supportTopicFromRawValue(std::string_view text)
{
    // The match is exact: "question" is found, "Question" gives nullopt, and the caller chooses
    // the fallback.
    for (auto topic : allSupportTopics) {
        if (rawValue(topic) == text)
            return topic;
    }
    return std::nullopt;
}

std::string_view title(SupportTopic topic)
{
    switch (topic) {
    case SupportTopic::problem:
        return "Problem";
    case SupportTopic::question:
        return "Question";
    }
    return {};
}

}
