#pragma once

#include <stop_token>

namespace ostrel {

// Stops one job's token when the token it is registered on (the caller's, a strand's or the
// pool's shutdown) stops; used as the callback of a std::stop_callback.
struct StopForwarder {
    std::stop_source* target;
    void operator()() const { target->request_stop(); }
};

}
