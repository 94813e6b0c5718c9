/*
 * Builds the window's sentences from the model's current state, afresh on each call, so they need
 * asking for again after a change.
 */
#include <Support/ContactSupportTexts.h>

#include "SupportTextPrivate.h"

namespace ostrel {

std::string codeStepText(const ContactSupportModel& model)
{
    return "Enter the six-digit code sent to " + support::trimmed(model.email())
        + ". You only do this once on this device.";
}

std::string footerText(const ContactSupportModel& model)
{
    // Goes by the proof, so the wording changes as soon as a code is confirmed.
    std::string first = model.sender().proof == SupportSender::Proof::pass
        ? "Sent to Harrowdene support from your confirmed address."
        : "Harrowdene support replies by email. The first time, a code confirms your address.";
    return first + " Your documents and their names are never sent.";
}

std::string referenceText(const ContactSupportModel& model)
{
    return "Your reference is " + model.stage().reference + ".";
}

std::string emailOnItsWayText(const ContactSupportModel& model)
{
    // Uses the sender's confirmed address, not the draft in the email field.
    if (!model.sender().email)
        return {};
    return "An email with it is on its way to " + *model.sender().email + ".";
}

bool opensInSubject(const ContactSupportModel& model)
{
    // A subject of nothing but blanks counts as empty.
    return support::trimmed(model.subject()).empty();
}

}
