#pragma once

#include <AppModel/AppModel.h>

#include <PlatformKit/SignalConnection.h>

#include <stop_token>

namespace ostrel {

// What the model's background work holds: the quit observer on the application and the stop
// of the keyring check.
struct AppModel::Background {
    ~Background() { keyringCheck.request_stop(); }

    // Held weakly: the application may end before the model.
    SignalConnection quitObserver;
    bool writesFlushed = false;
    std::stop_source keyringCheck;
};

}
