// What the support services send back, and the addresses and bearers the clients are given.
#include <SupportKit/ServiceURL.h>
#include <SupportKit/SupportClient.h>
#include <SupportKit/SupportPass.h>
#include <SupportKit/SupportReceipt.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto pass = ostrel::SupportPass::decode(text)) {
        // What was read is written back in a form that reads as the same pass.
        if (ostrel::SupportPass::decode(pass->encode()) != pass)
            std::abort();
    }
    if (auto date = ostrel::parseInternetDate(text)) {
        if (ostrel::parseInternetDate(ostrel::formatInternetDate(*date)) != date)
            std::abort();
    }
    (void)ostrel::SupportReceipt::decode(text);

    if (auto url = ostrel::ServiceURL::parse(text)) {
        auto appended = url->appending("api/tenant/support/tickets");
        if (appended.find_first_of(" \r\n\t") != std::string::npos)
            std::abort();
    }
    auto bearer = ostrel::SupportClient::normalisedBearer(text);
    if (bearer.find_first_of(" \r\n\t\v\f") != std::string::npos)
        std::abort();
    return 0;
}
