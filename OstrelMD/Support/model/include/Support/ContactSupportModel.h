#pragma once

#include <Support/SupportSender.h>
#include <Support/SupportServices.h>
#include <Support/SupportTopic.h>

#include <PlatformKit/KeyedTask.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Task.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// Everything the Contact Support window shows and does: the request as the user writes it (kept
// as drafts in the settings, so it survives closing the window), the confirmation of the reply
// address by an e-mailed code, and sending. Service failures become `problem`, the text the
// window shows; nothing leaves the model as an error. Main thread only.
//
// Destroying the model (closing the window) stops the request in flight; its late answer
// changes nothing.
class ContactSupportModel {
public:
    struct Stage {
        enum class Kind { editing, confirming, sending, sent };
        Kind kind = Kind::editing;
        // The service's reference of an accepted ticket (sent only).
        std::string reference;

        static Stage editing() { return {}; }
        static Stage confirming() { return { Kind::confirming, {} }; }
        static Stage sending() { return { Kind::sending, {} }; }
        static Stage sent(std::string reference) { return { Kind::sent, std::move(reference) }; }
        friend bool operator==(const Stage&, const Stage&) = default;
    };

    static constexpr const char* topicKey = "support.topic";
    static constexpr const char* subjectKey = "support.subject";
    static constexpr const char* messageKey = "support.message";
    static constexpr const char* emailKey = "support.email";
    // The product a ticket is about.
    static constexpr const char* product = "Ostrel MD for Linux";

    // Reads the drafts from `defaults`, which must outlive the model.
    ContactSupportModel(SupportSender sender, SupportServices services, Settings& defaults,
        std::function<std::string()> info);
    ~ContactSupportModel();
    ContactSupportModel(const ContactSupportModel&) = delete;
    ContactSupportModel& operator=(const ContactSupportModel&) = delete;

    // Observed values. Each setter of a draft also writes the draft, even an equal value.
    SupportTopic topic() const { return m_topic.get(); }
    void setTopic(SupportTopic topic);
    const std::string& subject() const { return m_subject.get(); }
    void setSubject(std::string subject);
    const std::string& message() const { return m_message.get(); }
    void setMessage(std::string message);
    const std::string& email() const { return m_email.get(); }
    void setEmail(std::string email);
    const std::string& code() const { return m_code.get(); }
    void setCode(std::string code) { m_code.set(std::move(code)); }
    bool includesInfo() const { return m_includesInfo.get(); }
    void setIncludesInfo(bool on) { m_includesInfo.set(on); }
    const Stage& stage() const { return m_stage.get(); }
    const std::optional<std::string>& problem() const { return m_problem.get(); }
    const SupportSender& sender() const { return m_sender.get(); }
    bool busy() const { return m_busy.get(); }

    // Calls `listener` after any observed value changed.
    Subscription observe(std::function<void()> listener);

    // The support information as `info` gives it now.
    std::string infoText() const { return m_info ? m_info() : std::string(); }

    std::string composedBody() const;
    bool emailLooksValid() const;
    bool codeLooksValid() const;
    bool canSend() const;
    bool canSubmit() const;

    // The window's primary button: asks for a code, confirms it, or sends, as the stage says.
    Task<void> submit();
    // Sends the ticket with the sender's bearer (called by submit()).
    Task<void> send();
    // "Send a New Code" while confirming.
    Task<void> resendCode();
    // "Change Email": back to editing the address, whether or not a call is running.
    void changeEmail();

    // submit() and resendCode() started on the main loop; they end with the model.
    void startSubmit();
    void startResendCode();

private:
    enum class Work { submit, resend };

    Task<void> submitSteps();
    void sendFinished(std::optional<SupportReceipt> receipt, std::exception_ptr failure);
    void removeSentDrafts();

    Settings& m_defaults;
    SupportServices m_services;
    std::function<std::string()> m_info;

    Observable<SupportTopic> m_topic;
    Observable<std::string> m_subject;
    Observable<std::string> m_message;
    Observable<std::string> m_email;
    Observable<std::string> m_code;
    Observable<bool> m_includesInfo { true };
    Observable<Stage> m_stage;
    Observable<std::optional<std::string>> m_problem;
    Observable<SupportSender> m_sender;
    Observable<bool> m_busy { false };

    KeyedTask<Work> m_work;
};

// The message shown for a failure: a SupportError's own, any other that of failed(0).
std::string supportProblemText(std::exception_ptr failure);

}
