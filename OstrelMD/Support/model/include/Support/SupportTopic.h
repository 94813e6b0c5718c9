#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// What a support request is about.
enum class SupportTopic {
    problem,
    question,
};

inline constexpr std::array allSupportTopics { SupportTopic::problem, SupportTopic::question };

// "problem", "question": the stored form.
std::string_view rawValue(SupportTopic topic);
std::optional<SupportTopic> supportTopicFromRawValue(std::string_view text);
// "Problem", "Question": shown and written into the request.
std::string_view title(SupportTopic topic);

}
