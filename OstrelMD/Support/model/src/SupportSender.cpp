/*
 * Turns a pass, fresh or stored, into a request's sender; a missing, undecodable or no longer
 * working pass gives a default sender.
 */
#include <Support/SupportSender.h>

namespace ostrel {

SupportSender SupportSender::fromPass(const SupportPass& pass)
{
    return SupportSender { pass.pass, pass.email, Proof::pass };
}

SupportSender SupportSender::fromStoredPass(const std::optional<std::string>& stored, SupportPass::Date now)
{
    if (!stored)
        return {};
    auto pass = SupportPass::decode(*stored);
    if (!pass || !pass->works(now))
        return {};
    return fromPass(*pass);
}

}
