/*
 * Finds, reads and checks the support configuration. fromBundle() picks the file, fromFile()
 * guards its type and size, and decode() accepts the contents whole or not at all; each failure
 * along the way ends as an empty optional.
 */
#include <Support/SupportConfig.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

// A configuration is three short texts; anything larger is not one.
constexpr std::uintmax_t maxConfigBytes = 64 * 1024;

// Goes up two levels from the running program: /opt/x/bin/app gives
// /opt/x/share/ostrelmd/support.json. The install folder comes second, and is the only candidate
// when the link can't be read.
std::vector<fs::path> bundleCandidates()
{
    std::vector<fs::path> result;
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        result.push_back(program.parent_path().parent_path() / "share" / "ostrelmd" / "support.json");
    result.push_back(fs::path(OSTREL_SUPPORT_INSTALL_DIR) / "support.json");
    return result;
}

}

std::optional<SupportConfig> SupportConfig::decode(std::string_view json)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next check.
    auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = value.find(key);
        if (found == value.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    auto gateway = text("gateway");
    auto tenant = text("tenant");
    auto licensing = text("licensing");
    if (!gateway || !tenant || !licensing)
        return std::nullopt;
    auto gatewayURL = ServiceURL::parse(*gateway);
    auto licensingURL = ServiceURL::parse(*licensing);
    if (!gatewayURL || !licensingURL)
        return std::nullopt;
    return SupportConfig { *gatewayURL, *tenant, *licensingURL };
}

std::optional<SupportConfig> SupportConfig::fromFile(const fs::path& file)
{
    std::error_code error;
    // Checked before reading, so a folder, a device or a huge file is never loaded; exactly 65536
    // bytes still passes.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > maxConfigBytes || error)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string contents((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        return std::nullopt;
    return decode(contents);
}

const std::optional<SupportConfig>& SupportConfig::fromBundle()
{
    static std::once_flag once;
    static std::optional<SupportConfig> config;
    std::call_once(once, [] {
        for (const auto& candidate : bundleCandidates()) {
            std::error_code error;
            // The first file that exists decides, even when it doesn't decode: the second is not
            // tried then.
            if (fs::exists(candidate, error)) {
                config = fromFile(candidate);
                return;
            }
        }
    });
    return config;
}

}
