/*
 * Takes the contact model through whole submissions against fake services, covering the code step,
 * a stored pass, failures and closing midway. startSubmit only begins a step and settle runs it to
 * its end, so checks placed between the two see the state while a call is running. The fake
 * records what it was asked in started, confirmed, kept and sent, and fails a call when the
 * matching failure is set. That failure stays set until a test resets it.
 */
#include "SupportTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;
using Stage = ContactSupportModel::Stage;
using Kind = Stage::Kind;
using Code = SupportError::Code;

namespace {

// Its pass and address differ from those of the code flow, whose bearer is "pass-1", so a test can
// tell which sender was used.
const SupportSender passSender { "pass-0", "old@example.com", SupportSender::Proof::pass };

}

TEST(ContactSupportFlow, ConfirmsTheAddressByCodeThenSends)
{
    ModelHarness harness;
    auto& model = *harness.model;
    // The outer spaces are deliberate: the services must get trimmed text, while the fields and
    // the drafts keep what was typed.
    harness.writeRequest(" Export fails ", "It fails.");
    model.setEmail(" ann@example.com ");
    ASSERT_TRUE(model.canSubmit());

    model.startSubmit();
    EXPECT_TRUE(model.busy());
    EXPECT_FALSE(model.canSubmit()) << "no second submit while one runs";
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(harness.fake.started, std::vector<std::string> { "ann@example.com" });
    EXPECT_EQ(model.stage(), Stage::confirming());
    EXPECT_FALSE(model.canSubmit()) << "no code yet";

    model.setCode("123 456");
    model.startSubmit();
    // One submit in the code step does two things, confirming the code and then sending, so
    // confirmed, kept and sent are all filled after this settle.
    ASSERT_TRUE(harness.settle());
    ASSERT_EQ(harness.fake.confirmed.size(), 1u);
    EXPECT_EQ(harness.fake.confirmed[0].first, "ann@example.com");
    EXPECT_EQ(harness.fake.confirmed[0].second, "123 456") << "the code goes as typed";
    ASSERT_EQ(harness.fake.kept.size(), 1u);
    EXPECT_EQ(harness.fake.kept[0], harness.fake.pass);
    EXPECT_EQ(model.sender(), SupportSender::fromPass(harness.fake.pass));

    ASSERT_EQ(harness.fake.sent.size(), 1u);
    const auto& [request, bearer] = harness.fake.sent[0];
    EXPECT_EQ(bearer, "pass-1");
    EXPECT_EQ(request.subject, "Export fails");
    EXPECT_EQ(request.product, "Ostrel MD for Linux");
    EXPECT_EQ(request.body, model.composedBody());
    // With a pass as the bearer, the request itself carries no address.
    EXPECT_EQ(request.email, std::nullopt);
    EXPECT_EQ(model.stage(), Stage::sent("SUP-0042"));
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.canSubmit());

    // The sent request's drafts are gone, the address stays; the model keeps its fields.
    EXPECT_FALSE(harness.settings.contains("support.subject"));
    EXPECT_FALSE(harness.settings.contains("support.message"));
    EXPECT_FALSE(harness.settings.contains("support.topic"));
    EXPECT_EQ(harness.settings.stringValue("support.email", ""), " ann@example.com ");
    EXPECT_EQ(model.subject(), " Export fails ");
    // A new model reads the same settings, which shows what really survived: only the address,
    // with the topic back at its default.
    harness.makeModel();
    EXPECT_EQ(harness.model->subject(), "");
    EXPECT_EQ(harness.model->message(), "");
    EXPECT_EQ(harness.model->topic(), SupportTopic::problem);
    EXPECT_EQ(harness.model->email(), " ann@example.com ");
}

TEST(ContactSupportFlow, AStoredPassSendsAtOnce)
{
    ModelHarness harness(passSender);
    harness.writeRequest();
    ASSERT_TRUE(harness.model->canSubmit()) << "no address needed";
    harness.model->startSubmit();
    // A sender with a pass skips the address and code steps, so the stage is sending as soon as
    // the submit begins.
    EXPECT_EQ(harness.model->stage(), Stage::sending());
    ASSERT_TRUE(harness.settle());
    EXPECT_TRUE(harness.fake.started.empty());
    ASSERT_EQ(harness.fake.sent.size(), 1u);
    EXPECT_EQ(harness.fake.sent[0].second, "pass-0");
    EXPECT_EQ(harness.model->stage().kind, Kind::sent);
}

TEST(ContactSupportFlow, FailuresBecomeProblems)
{
    ModelHarness harness;
    auto& model = *harness.model;
    harness.writeRequest();
    model.setEmail("ann@example.com");

    harness.fake.startFailure = SupportError(Code::emailInvalid);
    model.startSubmit();
    ASSERT_TRUE(harness.settle());
    // A refused address leaves the model editing, so the same form can be submitted again.
    EXPECT_EQ(model.stage(), Stage::editing());
    EXPECT_EQ(model.problem(), "That isn\u2019t an email address.");

    harness.fake.startFailure.reset();
    model.startSubmit();
    EXPECT_EQ(model.problem(), std::nullopt) << "a submit clears the problem";
    ASSERT_TRUE(harness.settle());
    ASSERT_EQ(model.stage(), Stage::confirming());

    harness.fake.confirmFailure = SupportError(Code::codeInvalid);
    model.setCode("111111");
    model.startSubmit();
    ASSERT_TRUE(harness.settle());
    // A wrong code keeps the model in the code step, where another can be typed, and no pass is
    // stored.
    EXPECT_EQ(model.stage(), Stage::confirming());
    EXPECT_EQ(model.problem(), "That code is wrong or has expired. Send a new one.");
    EXPECT_TRUE(harness.fake.kept.empty());

    // A new code: the problem stays while it is asked for, and goes when it came.
    model.startResendCode();
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(model.problem().has_value());
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(model.problem(), std::nullopt);
    EXPECT_EQ(model.code(), "");
    // Failed calls are recorded too: the refused address, the second try and the new code make
    // three.
    EXPECT_EQ(harness.fake.started.size(), 3u);

    harness.fake.startFailure = SupportError(Code::tooManyRequests);
    model.startResendCode();
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(model.problem(), "Too many requests from this network. Wait a few minutes, then try again.");

    model.changeEmail();
    EXPECT_EQ(model.stage(), Stage::editing());
    EXPECT_EQ(model.problem(), std::nullopt);
    model.startResendCode();
    EXPECT_FALSE(model.busy()) << "no new code outside the code step";
}

TEST(ContactSupportFlow, ARefusedPassAsksForANewCode)
{
    ModelHarness harness(passSender);
    auto& model = *harness.model;
    harness.writeRequest();
    harness.fake.sendFailure = SupportError(Code::senderNotRecognised);
    model.startSubmit();
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(model.stage(), Stage::editing());
    EXPECT_EQ(model.sender(), SupportSender {});
    EXPECT_EQ(model.email(), "old@example.com") << "the empty address field takes the pass's address";
    EXPECT_EQ(harness.settings.stringValue("support.email", ""), "old@example.com");
    // The single entry is nullopt, the value that makes the pass store remove its secret, so the
    // refused pass isn't picked up again by a later window.
    EXPECT_EQ(harness.fake.kept, std::vector<std::optional<SupportPass>> { std::nullopt });
    EXPECT_EQ(model.problem(), SupportError(Code::senderNotRecognised).message());

    harness.fake.sendFailure.reset();
    model.startSubmit();
    ASSERT_TRUE(harness.settle());
    // With the sender gone, the next submit starts over with a code, sent to the address taken
    // from the old pass.
    EXPECT_EQ(harness.fake.started, std::vector<std::string> { "old@example.com" });
    EXPECT_EQ(model.stage(), Stage::confirming());
}

TEST(ContactSupportFlow, AnAddressTypedIsKeptWhenThePassIsRefused)
{
    ModelHarness harness(passSender);
    harness.writeRequest();
    // The field is filled before the refusal, so the pass's address must not replace it; it only
    // goes into an empty field.
    harness.model->setEmail("new@example.com");
    harness.fake.sendFailure = SupportError(Code::senderNotRecognised);
    harness.model->startSubmit();
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(harness.model->email(), "new@example.com");
}

TEST(ContactSupportFlow, OtherSendFailuresKeepTheSender)
{
    ModelHarness harness(passSender);
    auto& model = *harness.model;
    harness.writeRequest();
    // A server error, a lost connection and a refusal of the request say nothing against the pass,
    // so unlike senderNotRecognised they must leave the sender and the stored pass alone.
    for (auto failure : { SupportError::failed(500), SupportError(Code::offline), SupportError::refused("No.") }) {
        SCOPED_TRACE(failure.message());
        harness.fake.sendFailure = failure;
        model.startSubmit();
        ASSERT_TRUE(harness.settle());
        EXPECT_EQ(model.stage(), Stage::editing());
        EXPECT_EQ(model.problem(), failure.message());
        EXPECT_EQ(model.sender(), passSender);
        EXPECT_TRUE(harness.fake.kept.empty());
        EXPECT_TRUE(harness.settings.contains("support.subject")) << "nothing written is lost";
    }
    harness.fake.sendFailure.reset();
    model.startSubmit();
    ASSERT_TRUE(harness.settle());
    // Three failed sends from the loop plus the last one that succeeds.
    EXPECT_EQ(harness.fake.sent.size(), 4u);
    EXPECT_EQ(harness.fake.sent.back().second, "pass-0");
    EXPECT_EQ(model.stage().kind, Kind::sent);
}

TEST(ContactSupportFlow, UnknownFailuresShowTheGenericText)
{
    // An exception that isn't a SupportError gets the general text, and its own "boom" isn't
    // shown.
    EXPECT_EQ(supportProblemText(std::make_exception_ptr(std::runtime_error("boom"))),
        "Something went wrong at support. Try again later.");
}

TEST(ContactSupportFlow, ClosingWhileACallRunsChangesNothingLater)
{
    ModelHarness harness(passSender);
    harness.writeRequest();
    harness.model->startSubmit();
    // The fake has the request but hasn't answered, so the model is destroyed with a call still
    // running.
    ASSERT_EQ(harness.fake.sent.size(), 1u);
    harness.model.reset();
    // The answer would have come now; nothing of the gone model may be touched.
    harness.clock.advance(std::chrono::seconds(5));
    MainLoop::runPending();
    EXPECT_TRUE(harness.settings.contains("support.subject")) << "the drafts stay as they were";
}
