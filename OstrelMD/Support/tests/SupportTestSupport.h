/*
 * Lets tests run ContactSupportModel without a network or a keyring. FakeSupportServices hands the
 * model functions that record their arguments, wait on a virtual clock and then answer or throw as
 * the test has set up, while ModelHarness owns the model with its settings and clock. A test
 * usually fills in the request, starts an action on the model, calls settle and then looks at the
 * recorded calls and the model's stage.
 */
#pragma once

#include <Support/ContactSupportModel.h>

#include <SupportKit/SupportError.h>

#include <PlatformKit/Settings.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

// Services that answer after a second of virtual time, as scripted, and record every call.
struct FakeSupportServices {
    explicit FakeSupportServices(Clock& clock)
        : clock(clock)
    {
    }

    Clock& clock;
    // The delay gives a test time to look at the model while a call is still under way.
    std::chrono::seconds latency { 1 };

    std::vector<std::pair<SupportRequest, std::string>> sent;
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::string>> confirmed;
    std::vector<std::optional<SupportPass>> kept;

    // A failure stays set until the test clears it, so every later call of that kind fails as
    // well.
    std::optional<SupportError> sendFailure;
    std::optional<SupportError> startFailure;
    std::optional<SupportError> confirmFailure;
    std::string reference = "SUP-0042";
    SupportPass pass { "pass-1", "ann@example.com", std::chrono::system_clock::now() + std::chrono::hours(24) };

    // The arguments are taken by value because the coroutine goes on using its frame after the
    // caller has returned. The fake itself is held by pointer and has to outlive the task.
    static Task<SupportReceipt> send(FakeSupportServices* fake, SupportRequest request, std::string bearer)
    {
        // Recorded before the wait, so a call that fails or is abandoned still counts.
        fake->sent.emplace_back(request, bearer);
        co_await sleepFor(fake->clock, fake->latency);
        // Looked at only after the wait, so a test can still decide the result while the call is
        // in flight.
        if (fake->sendFailure)
            throw *fake->sendFailure;
        co_return SupportReceipt { fake->reference };
    }
    static Task<void> start(FakeSupportServices* fake, std::string email)
    {
        fake->started.push_back(email);
        co_await sleepFor(fake->clock, fake->latency);
        if (fake->startFailure)
            throw *fake->startFailure;
    }
    static Task<SupportPass> confirm(FakeSupportServices* fake, std::string email, std::string code)
    {
        fake->confirmed.emplace_back(email, code);
        co_await sleepFor(fake->clock, fake->latency);
        if (fake->confirmFailure)
            throw *fake->confirmFailure;
        co_return fake->pass;
    }

    SupportServices services()
    {
        // The functions capture this object, so it must stay where it is while a model uses them.
        // The fourth member is left empty, and the last one records at once, including the nullopt
        // that stands for deleting the pass.
        return SupportServices {
            [this](SupportRequest request, std::string bearer) { return send(this, std::move(request), std::move(bearer)); },
            [this](std::string email) { return start(this, std::move(email)); },
            [this](std::string email, std::string code) { return confirm(this, std::move(email), std::move(code)); },
            {},
            [this](std::optional<SupportPass> pass) { kept.push_back(std::move(pass)); },
        };
    }
};

// A model over fake services, settings in a temporary folder and a virtual clock.
struct ModelHarness {
    explicit ModelHarness(SupportSender sender = {}, std::string info = "Ostrel MD 1.0\nLinux\nUpdates: current")
        : settings(clock, folder / "settings.ini")
        , fake(clock)
        , infoText(std::move(info))
    {
        makeModel(std::move(sender));
    }

    void makeModel(SupportSender sender = {})
    {
        // The old model is destroyed before the new one is built over the same settings, as when a
        // window is closed and opened again. Assigning alone would have both alive for a moment.
        model.reset();
        // The text is read from the harness at each call, so a test can change infoText under a
        // living model.
        model = std::make_unique<ContactSupportModel>(std::move(sender), fake.services(), settings,
            [this] { return infoText; });
    }

    // Runs the main loop and the clock until the model is idle again.
    bool settle()
    {
        return clock.runUntil([this] { return !model->busy() && model->stage().kind != ContactSupportModel::Stage::Kind::sending; },
            std::chrono::minutes(5));
    }

    void writeRequest(std::string subject = "Export fails", std::string message = "It fails.")
    {
        model->setSubject(std::move(subject));
        model->setMessage(std::move(message));
    }

    // The settings need the folder and the clock first. The model comes last so that it is
    // destroyed first, while the settings and services it uses still exist.
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings;
    FakeSupportServices fake;
    std::string infoText;
    std::unique_ptr<ContactSupportModel> model;
};

}
