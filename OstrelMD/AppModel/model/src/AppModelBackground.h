#pragma once

#include <AppModel/AppModel.h>

#include <gio/gio.h>

#include <stop_token>

namespace ostrel {

// What the model's background work holds: the quit observer on the application and the stop
// of the keyring check.
struct AppModel::Background {
    Background() { g_weak_ref_init(&application, nullptr); }
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The application whose "shutdown" the model observes, held weakly: it may end first.
    GWeakRef application;
    gulong shutdownHandler = 0;
    std::stop_source keyringCheck;
};

}
