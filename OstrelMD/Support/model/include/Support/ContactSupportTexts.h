#pragma once

#include <Support/ContactSupportModel.h>

#include <string>

namespace ostrel {

// The texts the Contact Support window shows, as the model's state gives them.

// "Enter the six-digit code sent to <trimmed address>. You only do this once on this device."
std::string codeStepText(const ContactSupportModel& model);
// Who replies and how, then that documents are never sent.
std::string footerText(const ContactSupportModel& model);
// "Your reference is <reference>."
std::string referenceText(const ContactSupportModel& model);
// "An email with it is on its way to <address>."; empty when the sender has no address.
std::string emailOnItsWayText(const ContactSupportModel& model);
// Whether the form opens in the subject field (it is empty) rather than the message.
bool opensInSubject(const ContactSupportModel& model);

}
