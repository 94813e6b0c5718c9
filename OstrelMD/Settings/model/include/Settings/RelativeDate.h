#pragma once

#include <PlatformKit/Clock.h>

#include <optional>
#include <string>

namespace ostrel {

// `date` relative to `now` in full words, with named forms where the language has them
// ("yesterday", "3 hours ago", "now"), in the given ICU locale (the default when empty).
std::string relativeDateText(Date date, Date now, const char* locale = nullptr);

// "Never" without a date; else relativeDateText().
std::string lastCheckText(const std::optional<Date>& date, Date now, const char* locale = nullptr);

}
