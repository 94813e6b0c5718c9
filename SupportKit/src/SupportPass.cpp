#include <SupportKit/SupportPass.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace ostrel {

namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `position`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isAt(std::string_view text, std::size_t position, char expected)
{
    return position < text.size() && text[position] == expected;
}

}

std::optional<SupportPass::Date> parseInternetDate(std::string_view text)
{
    // yyyy-mm-ddThh:mm:ss then Z or ±hh:mm
    auto year = digits(text, 0, 4);
    auto month = digits(text, 5, 2);
    auto day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2);
    auto minute = digits(text, 14, 2);
    auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    if (!isAt(text, 4, '-') || !isAt(text, 7, '-') || !isAt(text, 10, 'T') || !isAt(text, 13, ':')
        || !isAt(text, 16, ':'))
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    year_month_day date { std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
        std::chrono::day(static_cast<unsigned>(*day)) };
    if (!date.ok())
        return std::nullopt;

    std::string_view zone = text.substr(19);
    seconds offset { 0 };
    if (zone == "Z") {
        offset = seconds { 0 };
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto zoneHours = digits(zone, 1, 2);
        auto zoneMinutes = digits(zone, 4, 2);
        if (!zoneHours || !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59)
            return std::nullopt;
        offset = hours(*zoneHours) + minutes(*zoneMinutes);
        if (zone[0] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    auto moment = local - offset;
    // Only moments a date holds (its nanoseconds reach from 1677 to 2262).
    if (moment < ceil<seconds>(SupportPass::Date::min()) || moment > floor<seconds>(SupportPass::Date::max()))
        return std::nullopt;
    return time_point_cast<SupportPass::Date::duration>(moment);
}

std::string formatInternetDate(SupportPass::Date moment)
{
    auto secondsSinceEpoch = floor<seconds>(moment);
    auto dayStart = floor<days>(secondsSinceEpoch);
    year_month_day date { dayStart };
    hh_mm_ss time { secondsSinceEpoch - dayStart };
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

std::string SupportPass::encode() const
{
    nlohmann::json value = { { "pass", pass }, { "email", email }, { "expiresAt", formatInternetDate(expiresAt) } };
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SupportPass> SupportPass::decode(std::string_view json)
{
    auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> const nlohmann::json* {
        auto found = value.find(key);
        return found != value.end() && found->is_string() ? &*found : nullptr;
    };
    auto* pass = text("pass");
    auto* email = text("email");
    auto* expiresAt = text("expiresAt");
    if (!pass || !email || !expiresAt)
        return std::nullopt;
    auto date = parseInternetDate(expiresAt->get_ref<const std::string&>());
    if (!date)
        return std::nullopt;
    return SupportPass { pass->get<std::string>(), email->get<std::string>(), *date };
}

}
