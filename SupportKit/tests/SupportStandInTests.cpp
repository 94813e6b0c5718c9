#include <SupportKit/SupportClient.h>
#include <SupportKit/SupportPassClient.h>
#include <SupportKitTesting/SupportStandIn.h>

#include "SupportKitTestSupport.h"

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;
using Route = SupportStandIn::Route;

namespace {

struct Clients {
    explicit Clients(const SupportStandIn& standIn)
        : session(HttpClientOptions { standIn.caFile() })
        , tickets(*ServiceURL::parse(standIn.gatewayURL()), standIn.tenant(), session)
        , passes(*ServiceURL::parse(standIn.licensingURL()), "ostrel-md", session)
    {
    }
    // Has to stay the first member: members are built in the order of declaration, and both
    // clients are handed the session while they are being built.
    HttpClient session;
    SupportClient tickets;
    SupportPassClient passes;
};

const SupportRequest request { "Subject", "Ostrel MD for Mac", "Body", std::nullopt };

}

TEST(SupportStandIn, PlaysTheCodeConfirmationAndTicketScript)
{
    SupportStandIn standIn;
    Clients clients(standIn);

    EXPECT_EQ(errorOf([&] { clients.passes.start("no-address"); }), SupportError(SupportError::Code::emailInvalid));
    clients.passes.start("ann@example.com");
    // A wrong code does not use up the right one: the next confirmation succeeds without a second
    // start.
    EXPECT_EQ(errorOf([&] { clients.passes.confirm("ann@example.com", "654321"); }),
        SupportError(SupportError::Code::codeInvalid));
    auto pass = clients.passes.confirm("ann@example.com", SupportStandIn::code);
    EXPECT_EQ(pass.email, "ann@example.com");
    EXPECT_TRUE(pass.works(std::chrono::system_clock::now()));

    EXPECT_EQ(clients.tickets.send(request, pass.pass), SupportReceipt { "SUP-0001" });
    EXPECT_EQ(clients.tickets.send(request, pass.pass), SupportReceipt { "SUP-0002" });
    EXPECT_EQ(errorOf([&] { clients.tickets.send(request, std::nullopt); }),
        SupportError(SupportError::Code::senderNotRecognised));
    // The pass itself is unchanged and unexpired, so the refusal that follows can only come from
    // the server's side.
    standIn.revoke(pass.pass);
    EXPECT_EQ(errorOf([&] { clients.tickets.send(request, pass.pass); }),
        SupportError(SupportError::Code::senderNotRecognised));

    auto apple = clients.passes.confirmWithApple("apple-token", SupportPassClient::nonce());
    // The number follows SUP-0002 directly, which shows that the two refused sends in between used
    // none up.
    EXPECT_EQ(clients.tickets.send(request, apple.pass), SupportReceipt { "SUP-0003" });
    EXPECT_EQ(errorOf([&] { clients.passes.confirmWithApple("forged", "n"); }),
        SupportError(SupportError::Code::appleNotAccepted));
    // Five sends were made above, three accepted and two refused, yet four requests are expected
    // on this route. Adding or removing a send may change this count.
    EXPECT_EQ(standIn.requests(Route::senderTicket).size(), 4u);
}

TEST(SupportStandIn, FaultsReplaceTheScript)
{
    SupportStandIn standIn;
    Clients clients(standIn);
    TestHttpResponse busy;
    busy.status = 503;
    // The address used below is one the script accepts, so the error can come only from the fault.
    standIn.setFault(Route::start, busy);
    EXPECT_EQ(errorOf([&] { clients.passes.start("ann@example.com"); }), SupportError(SupportError::Code::unavailable));
    TestHttpResponse dropped;
    // No answer at all has to read as offline, whereas an answer with status 503 reads as
    // unavailable.
    dropped.dropConnection = true;
    // Replaces the earlier fault; no clearing is needed in between.
    standIn.setFault(Route::start, dropped);
    EXPECT_EQ(errorOf([&] { clients.passes.start("ann@example.com"); }), SupportError(SupportError::Code::offline));
    standIn.clearFault(Route::start);
    // An empty result means that the call raised no error, so the script is back in force.
    EXPECT_EQ(errorOf([&] { clients.passes.start("ann@example.com"); }), std::nullopt);
}

// A second, independent client checks that the stand-in speaks plain HTTP and JSON as any
// client would see it.
TEST(SupportStandIn, AnswersCurl)
{
    SupportStandIn standIn;
    TemporaryFolder folder;
    auto curl = [&](const std::string& url, const std::string& body, std::vector<std::string> extra = {}) {
        // Without --fail, curl exits with 0 even for an HTTP error, so its exit status only tells
        // that the transfer worked. The HTTP status is therefore written on a line of its own
        // after the body, and --data-binary makes the request a POST.
        std::vector<std::string> arguments { "curl", "--silent", "--show-error", "--cacert", standIn.caFile().string(),
            "--write-out", "\n%{http_code}", "--header", "Content-Type: application/json", "--data-binary", body };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(url);
        return runProgram(folder.path(), arguments);
    };
    auto started = curl(standIn.licensingURL() + "/api/public/support-passes/start",
        R"({"productId":"x","email":"bob@example.com"})");
    // Asserted rather than expected, since the output means nothing once curl has failed.
    ASSERT_EQ(started.status, 0) << started.errors;
    EXPECT_TRUE(started.output.ends_with("\n200")) << started.output;

    auto confirmed = curl(standIn.licensingURL() + "/api/public/support-passes/confirm",
        R"({"productId":"x","email":"bob@example.com","code":"123456"})");
    ASSERT_EQ(confirmed.status, 0) << confirmed.errors;
    // Cuts at the last newline, the one put before the status, so line breaks inside the JSON do
    // no harm.
    auto answer = nlohmann::json::parse(confirmed.output.substr(0, confirmed.output.rfind('\n')));
    std::string pass = answer["data"]["pass"];
    // The data member has to be readable as a pass just as it stands, with pass, email and expiry
    // all as text.
    EXPECT_TRUE(SupportPass::decode(answer["data"].dump()));

    auto ticket = curl(standIn.gatewayURL() + "/api/ostrel/support/me/tickets",
        R"({"subject":"s","product":"p","body":"b","website":""})", { "--header", "Authorization: Bearer " + pass });
    ASSERT_EQ(ticket.status, 0) << ticket.errors;
    EXPECT_TRUE(ticket.output.ends_with("\n201")) << ticket.output;
    EXPECT_NE(ticket.output.find("SUP-0001"), std::string::npos);
}
