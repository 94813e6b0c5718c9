#include <SupportKit/SupportReceipt.h>

#include <nlohmann/json.hpp>

namespace ostrel {

std::optional<SupportReceipt> SupportReceipt::decode(std::string_view json)
{
    auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    auto reference = value.find("reference");
    if (reference == value.end() || !reference->is_string())
        return std::nullopt;
    return SupportReceipt { reference->get<std::string>() };
}

}
