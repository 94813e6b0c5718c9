/*
 * Runs work on GLib's default main context and lets a caller drive that context by hand. post()
 * wraps an action in a one-shot source that frees it afterwards. runPending() drains what is ready
 * without blocking, while runUntil() blocks between checks of a condition, limited by a timer and
 * an iteration count.
 */
#include <PlatformKit/MainLoop.h>

#include <glib.h>

#include <exception>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace ostrel {

namespace {

struct PostedAction {
    std::function<void()> action;
};

gboolean runPostedAction(gpointer data)
{
    try {
        static_cast<PostedAction*>(data)->action();
    } catch (...) {
        // Unwinding through GLib's C frames is undefined; fail loudly instead.
        std::terminate();
    }
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is destroyed, so the action is freed whether or not it ever ran.
void freePostedAction(gpointer data)
{
    delete static_cast<PostedAction*>(data);
}

int glibPriority(MainLoop::Priority priority)
{
    switch (priority) {
    case MainLoop::Priority::high:
        return G_PRIORITY_HIGH;
    case MainLoop::Priority::normal:
        return G_PRIORITY_DEFAULT;
    case MainLoop::Priority::idle:
        return G_PRIORITY_DEFAULT_IDLE;
    }
    return G_PRIORITY_DEFAULT;
}

// On Linux the thread that started the process has a thread id equal to the process id.
bool isFirstThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

struct SourceUnref {
    void operator()(GSource* source) const
    {
        // Unref alone would leave the source attached, since the context holds its own reference.
        // Destroying a source that has already fired is harmless.
        g_source_destroy(source);
        g_source_unref(source);
    }
};

}

void MainLoop::post(std::function<void()> action, Priority priority)
{
    GSource* source = g_idle_source_new();
    // An idle source starts at idle priority, so even normal work has to set its own before
    // attaching.
    g_source_set_priority(source, glibPriority(priority));
    g_source_set_callback(source, runPostedAction, new PostedAction { std::move(action) }, freePostedAction);
    g_source_attach(source, g_main_context_default());
    // The context keeps a reference until the action has run; this drops ours.
    g_source_unref(source);
}

bool MainLoop::isMainThread()
{
    GMainContext* context = g_main_context_default();
    if (g_main_context_is_owner(context))
        return true;
    // Nobody iterates the loop at this moment: the first thread is the one that does.
    return isFirstThread();
}

std::size_t MainLoop::runPending(std::size_t maxIterations)
{
    GMainContext* context = g_main_context_default();
    std::size_t iterations = 0;
    // The limit stops an action that keeps posting itself from looping forever. One iteration may
    // dispatch several sources, so the result is not a count of actions.
    while (iterations < maxIterations && g_main_context_pending(context)) {
        g_main_context_iteration(context, FALSE);
        ++iterations;
    }
    return iterations;
}

bool MainLoop::runUntil(const std::function<bool()>& done, std::size_t maxIterations, std::chrono::milliseconds guard)
{
    GMainContext* context = g_main_context_default();
    // Declared before guardSource so that it is destroyed after it; the timer callback writes
    // through its address.
    bool guardExpired = false;
    std::unique_ptr<GSource, SourceUnref> guardSource(g_timeout_source_new(static_cast<guint>(guard.count())));
    g_source_set_callback(
        guardSource.get(),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &guardExpired, nullptr);
    g_source_attach(guardSource.get(), context);

    for (std::size_t iteration = 0; iteration < maxIterations && !guardExpired; ++iteration) {
        if (done())
            return true;
        // Blocks until something is dispatched. The guard timer ensures a wake-up even when no
        // other source is active.
        g_main_context_iteration(context, TRUE);
    }
    // One last check, as the final iteration or the one that expired the guard may have met the
    // condition.
    return done();
}

}
