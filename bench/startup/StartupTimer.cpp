// Cold start of a desktop program to its first window drawn, on the X display of the environment
// (run it under scripts/with-desktop). Each run starts the program with fresh user folders (data
// and config; the cache folder is shared so that the graphics driver's shader cache is warm for
// every program alike), waits until a top-level window of the program's process is mapped and
// its centre pixel is no longer the black of the bare screen, and stops the program.
//
//   ostrel-startup-timer [--runs N] [--warmup N] [--data DIR] [--cache DIR] -- PROGRAM [ARGS...]
//
// --data copies DIR into each run's data folder first (a prepared library). --warmup starts the
// program that many times first without counting them (default 1: it fills the shared cache
// folder). --cache gives the cache folder the runs share (default: one of this timer's own); a
// caller that takes turns between programs gives them all one, warms them up once and gives 0. Prints one line per
// run and the medians in milliseconds: the time to the first window drawn, and the processor time
// the program's main thread had used by then, which a loaded machine disturbs far less.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../X11WindowPid.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 10;
    int warmup = 1;
    std::optional<fs::path> data;
    std::optional<fs::path> cache;
    std::vector<std::string> program;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    int index = 1;
    for (; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (argument == "--runs" && index + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++index]));
        else if (argument == "--warmup" && index + 1 < argc)
            options.warmup = std::max(0, std::atoi(argv[++index]));
        else if (argument == "--data" && index + 1 < argc)
            options.data = fs::path(argv[++index]);
        else if (argument == "--cache" && index + 1 < argc)
            options.cache = fs::absolute(argv[++index]);
        else
            return std::nullopt;
    }
    for (; index < argc; ++index)
        options.program.emplace_back(argv[index]);
    if (options.program.empty())
        return std::nullopt;
    return options;
}

// A mapped top-level window of `pid`, or none.
std::optional<Window> mappedWindowOf(Display* display, pid_t pid)
{
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int index = 0; index < count && !found; ++index) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[index], &attributes) || attributes.map_state != IsViewable
            || attributes.override_redirect)
            continue;
        if (ostrel::bench::x11WindowPid(display, children[index]) == pid)
            found = children[index];
    }
    if (children)
        XFree(children);
    return found;
}

bool centreDrawn(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 4 || attributes.height < 4)
        return false;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

// Processor time the main thread of `pid` has used, from the scheduler's own count.
std::optional<double> mainThreadMilliseconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long nanoseconds = 0;
    if (!(stat >> nanoseconds))
        return std::nullopt;
    return static_cast<double>(nanoseconds) / 1e6;
}

struct Run {
    double elapsed = 0;
    std::optional<double> mainThread;
};

int ignoreErrors(Display*, XErrorEvent*)
{
    // Windows come and go while we look at them.
    return 0;
}

std::optional<Run> runOnce(Display* display, const Options& options, const fs::path& scratch)
{
    fs::remove_all(scratch / "data");
    fs::remove_all(scratch / "config");
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "config");
    const fs::path cache = options.cache ? *options.cache : scratch / "cache";
    fs::create_directories(cache);
    if (options.data)
        fs::copy(*options.data, scratch / "data", fs::copy_options::recursive);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    std::vector<char*> argv;
    for (const auto& argument : options.program)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    auto started = Clock::now();
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;

    std::optional<Run> elapsed;
    auto deadline = started + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (auto window = mappedWindowOf(display, child); window && centreDrawn(display, *window)) {
            elapsed = Run { std::chrono::duration<double, std::milli>(Clock::now() - started).count(),
                mainThreadMilliseconds(child) };
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (child > 0) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    return elapsed;
}

}

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: ostrel-startup-timer [--runs N] [--warmup N] [--data DIR] [--cache DIR] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "ostrel-startup-timer: no X display (run it under scripts/with-desktop)\n");
        return 2;
    }
    XSetErrorHandler(&ignoreErrors);
    auto scratch = fs::temp_directory_path() / ("ostrel-startup-" + std::to_string(getpid()));
    std::vector<double> times;
    std::vector<double> mainThreadTimes;
    for (int run = 0; run < options->warmup; ++run)
        runOnce(display, *options, scratch);
    for (int run = 0; run < options->runs; ++run) {
        auto elapsed = runOnce(display, *options, scratch);
        if (!elapsed) {
            std::fprintf(stderr, "run %d: no window within 60 s\n", run + 1);
            continue;
        }
        std::printf("run %d: %.1f ms, main thread %.1f ms\n", run + 1, elapsed->elapsed, elapsed->mainThread.value_or(0));
        times.push_back(elapsed->elapsed);
        if (elapsed->mainThread)
            mainThreadTimes.push_back(*elapsed->mainThread);
    }
    fs::remove_all(scratch);
    XCloseDisplay(display);
    if (times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    std::sort(mainThreadTimes.begin(), mainThreadTimes.end());
    double mainThread = mainThreadTimes.empty() ? 0 : mainThreadTimes[mainThreadTimes.size() / 2];
    std::printf("median: %.1f ms, main thread %.1f ms (%zu runs) %s\n", times[times.size() / 2], mainThread, times.size(),
        options->program.front().c_str());
    return 0;
}
