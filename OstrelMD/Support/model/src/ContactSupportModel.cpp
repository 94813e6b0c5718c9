/*
 * Runs a support request from draft to accepted ticket. With a bearer in hand, submit() goes
 * straight to send(); without one, a first submit has a code e-mailed and moves to confirming, and
 * a second trades the code for a pass and sends at once. Service failures are caught as exception
 * pointers and turned into the text of m_problem, while Cancelled is passed on. The stage, m_busy
 * and the sender together decide what canSubmit() allows, and the start functions check before
 * they touch the keyed task.
 */
#include <Support/ContactSupportModel.h>

#include "SupportTextPrivate.h"

#include <SupportKit/SupportError.h>

#include <PlatformKit/Text.h>

#include <memory>
#include <vector>

namespace ostrel {

using support::trimmed;
using Kind = ContactSupportModel::Stage::Kind;

std::string supportProblemText(std::exception_ptr failure)
{
    // Rethrowing is how the stored exception's type is found, so `failure` must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const SupportError& error) {
        return error.message();
    } catch (...) {
        return SupportError::failed(0).message();
    }
}

// Drafts come from the settings, and a missing or unknown topic text becomes `problem`. The code,
// the stage and the info switch are not stored, so a new model starts in editing with an empty
// code.
ContactSupportModel::ContactSupportModel(SupportSender sender, SupportServices services, Settings& defaults,
    std::function<std::string()> info)
    : m_defaults(defaults)
    , m_services(std::move(services))
    , m_info(std::move(info))
    , m_topic(supportTopicFromRawValue(defaults.stringValue(topicKey, "")).value_or(SupportTopic::problem))
    , m_subject(defaults.stringValue(subjectKey, ""))
    , m_message(defaults.stringValue(messageKey, ""))
    , m_email(defaults.stringValue(emailKey, ""))
    , m_sender(std::move(sender))
{
}

// The tasks stop with m_work, the first member to go; their late answers find nothing to change.
ContactSupportModel::~ContactSupportModel() = default;

void ContactSupportModel::setTopic(SupportTopic topic)
{
    m_defaults.setString(topicKey, rawValue(topic));
    m_topic.set(topic);
}

void ContactSupportModel::setSubject(std::string subject)
{
    // The draft is written first because the next line moves the text away; listeners also find
    // the setting already up to date.
    m_defaults.setString(subjectKey, subject);
    m_subject.set(std::move(subject));
}

void ContactSupportModel::setMessage(std::string message)
{
    m_defaults.setString(messageKey, message);
    m_message.set(std::move(message));
}

void ContactSupportModel::setEmail(std::string email)
{
    m_defaults.setString(emailKey, email);
    m_email.set(std::move(email));
}

Subscription ContactSupportModel::observe(std::function<void()> listener)
{
    // One listener is shared by the subscriptions to all ten values, so it runs once per changed
    // value: a single submit can call it several times.
    auto shared = std::make_shared<std::function<void()>>(std::move(listener));
    auto subscriptions = std::make_shared<std::vector<Subscription>>();
    auto add = [&](auto& observable) {
        subscriptions->push_back(observable.observe([shared](const auto&) { (*shared)(); }));
    };
    add(m_topic);
    add(m_subject);
    add(m_message);
    add(m_email);
    add(m_code);
    add(m_includesInfo);
    add(m_stage);
    add(m_problem);
    add(m_sender);
    add(m_busy);
    // Ending the returned subscription clears the vector, which drops the ten inner ones together.
    return Subscription([subscriptions] { subscriptions->clear(); });
}

std::string ContactSupportModel::composedBody() const
{
    // "Help " with the topic `problem` gives "Help", a "---" line and "Topic: Problem", each set
    // off by a blank line; the support information follows when it is included.
    std::string body = trimmed(message()) + "\n\n---\n\nTopic: " + std::string(title(topic()));
    if (includesInfo())
        body += "\n\n" + infoText();
    return body;
}

bool ContactSupportModel::emailLooksValid() const
{
    std::string address = trimmed(email());
    std::vector<std::string_view> pieces;
    std::string_view rest = address;
    while (true) {
        auto at = rest.find('@');
        auto piece = rest.substr(0, at);
        if (!piece.empty())
            pieces.push_back(piece);
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return pieces.size() == 2 && pieces[1].find('.') != std::string_view::npos
        && address.find(' ') == std::string::npos;
}

bool ContactSupportModel::codeLooksValid() const
{
    return support::numberCount(code()) == 6;
}

bool ContactSupportModel::canSend() const
{
    std::string trimmedSubject = trimmed(subject());
    if (trimmedSubject.empty() || trimmed(message()).empty())
        return false;
    // Lengths are counted in graphemes of what is really sent: the body limit covers the topic
    // line and the support information too, so switching the information on can make a message too
    // long.
    return graphemeCount(trimmedSubject) <= SupportRequest::subjectLimit
        && graphemeCount(composedBody()) <= SupportRequest::bodyLimit;
}

bool ContactSupportModel::canSubmit() const
{
    if (busy() || !canSend())
        return false;
    switch (stage().kind) {
    case Kind::editing:
        // A bearer makes the address field irrelevant; otherwise a code has to be sent somewhere
        // first.
        return sender().bearer.has_value() || emailLooksValid();
    case Kind::confirming:
        return codeLooksValid();
    case Kind::sending:
    case Kind::sent:
        return false;
    }
    return false;
}

// Every coroutine below lets Cancelled pass untouched: it means the model is going away, so
// nothing may be written after it.

Task<void> ContactSupportModel::submit()
{
    // Checked here as well as in startSubmit(), since submit() can be awaited directly.
    if (!canSubmit())
        co_return;
    m_problem.set(std::nullopt);
    // Busy spans all the steps, including a send that follows a confirmation, so canSubmit()
    // refuses a second submit in between.
    m_busy.set(true);
    co_await submitSteps();
    m_busy.set(false);
}

Task<void> ContactSupportModel::submitSteps()
{
    if (sender().bearer) {
        co_await send();
        co_return;
    }
    std::exception_ptr failure;
    // canSubmit() has already ruled out sending and sent, so without a bearer this can only be
    // confirming.
    if (stage().kind != Kind::editing) {
        std::optional<SupportPass> pass;
        try {
            auto confirmation = m_services.confirmPass(trimmed(email()), code());
            pass = co_await std::move(confirmation);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The stage stays at confirming, so the user can correct the code and submit again.
            m_problem.set(supportProblemText(failure));
            co_return;
        }
        if (m_services.keepPass)
            m_services.keepPass(*pass);
        // The sender has to be set before send(), which reads the bearer from it and returns
        // without sending when there is none.
        m_sender.set(SupportSender::fromPass(*pass));
        co_await send();
        co_return;
    }
    try {
        auto request = m_services.startPass(trimmed(email()));
        co_await std::move(request);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_problem.set(supportProblemText(failure));
        co_return;
    }
    // An old code is cleared before the stage changes, so listeners that see confirming find the
    // field empty.
    m_code.set("");
    m_stage.set(Stage::confirming());
}

Task<void> ContactSupportModel::send()
{
    if (!sender().bearer)
        co_return;
    m_stage.set(Stage::sending());
    // The subject and body are composed now, so edits made while the call runs don't reach this
    // ticket.
    SupportRequest request { trimmed(subject()), product, composedBody(), std::nullopt };
    std::optional<SupportReceipt> receipt;
    std::exception_ptr failure;
    try {
        auto ticket = m_services.send(std::move(request), *sender().bearer);
        receipt = co_await std::move(ticket);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Exactly one of the two is set here: a receipt on success, a failure otherwise.
    // sendFinished() relies on that when it rethrows.
    sendFinished(std::move(receipt), failure);
}

void ContactSupportModel::sendFinished(std::optional<SupportReceipt> receipt, std::exception_ptr failure)
{
    if (receipt) {
        m_stage.set(Stage::sent(receipt->reference));
        removeSentDrafts();
        return;
    }
    bool notRecognised = false;
    try {
        std::rethrow_exception(failure);
    } catch (const SupportError& error) {
        notRecognised = error.code() == SupportError::Code::senderNotRecognised;
    } catch (...) {
    }
    if (notRecognised) {
        // The service no longer knows the pass: forget it, and let the next submit ask for a code.
        if (sender().proof == SupportSender::Proof::pass && m_services.keepPass)
            m_services.keepPass(std::nullopt);
        // Keeps the confirmed address as the draft, so the user needn't type it again to get a
        // code. It must be read before the sender is emptied below.
        if (email().empty())
            setEmail(sender().email.value_or(""));
        m_sender.set(SupportSender {});
    }
    m_problem.set(supportProblemText(failure));
    // Back to editing with the drafts untouched, so the request can be sent again.
    m_stage.set(Stage::editing());
}

void ContactSupportModel::removeSentDrafts()
{
    // Only the stored drafts go: the model keeps its texts in memory, and the address stays stored
    // for the next request.
    m_defaults.remove(subjectKey);
    m_defaults.remove(messageKey);
    m_defaults.remove(topicKey);
}

Task<void> ContactSupportModel::resendCode()
{
    if (stage().kind != Kind::confirming || busy())
        co_return;
    m_busy.set(true);
    std::exception_ptr failure;
    try {
        auto request = m_services.startPass(trimmed(email()));
        co_await std::move(request);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_problem.set(supportProblemText(failure));
    } else {
        // Cleared on success only; after a failure the code typed so far remains and can still be
        // submitted.
        m_code.set("");
        m_problem.set(std::nullopt);
    }
    m_busy.set(false);
}

void ContactSupportModel::changeEmail()
{
    m_stage.set(Stage::editing());
    m_code.set("");
    m_problem.set(std::nullopt);
}

void ContactSupportModel::startSubmit()
{
    // A second press while a call runs would otherwise replace (and stop) the running one.
    if (!canSubmit())
        return;
    m_work.start(Work::submit, submit());
}

void ContactSupportModel::startResendCode()
{
    // resendCode() makes the same check, but by then starting it would already have taken the
    // place of running work.
    if (stage().kind != Kind::confirming || busy())
        return;
    m_work.start(Work::resend, resendCode());
}

}
