#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrel::bench {

// Ends the benchmark run with a message: a figure measured on missing input would look like a result.
[[noreturn]] inline void fail(const std::string& message)
{
    std::fprintf(stderr, "benchmark input missing: %s\n", message.c_str());
    std::exit(2);
}

// Starts `arguments` (the program looked up on the PATH) without a shell. Spawned rather than
// forked: a fork copies the benchmark's page tables, a cost of the benchmark and not of the
// program. The child's pid, or -1 when it could not start.
inline pid_t spawnProgram(std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), environ) == 0 ? child : -1;
}

// Runs a peer command without a shell, its output thrown away, or written to `outputFile` when
// one is given. Returns its exit status, -1 when it could not run, did not exit normally or
// outlived `timeout` (then it is killed; zero: no limit); `usage`, when given, receives what it used.
inline int runCommand(std::vector<std::string> arguments, rusage* usage = nullptr,
    std::chrono::seconds timeout = std::chrono::seconds::zero(), const char* outputFile = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile)
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = spawnProgram(arguments, &actions);
    int status = -1;
    if (child > 0) {
        rusage ignored {};
        rusage* into = usage ? usage : &ignored;
        if (timeout == std::chrono::seconds::zero()) {
            wait4(child, &status, 0, into);
        } else {
            auto deadline = std::chrono::steady_clock::now() + timeout;
            bool killed = false;
            for (pid_t done = 0; (done = wait4(child, &status, WNOHANG, into)) == 0 || (done < 0 && errno == EINTR);) {
                if (!killed && std::chrono::steady_clock::now() > deadline) {
                    kill(child, SIGKILL);
                    killed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (killed)
                status = -1;
        }
        if (status != -1)
            status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// pandoc with its heap capped, so that a peer run cannot take the machine down with it (its
// runtime reserves far more address space than it uses, so RLIMIT_AS cannot cap it).
inline std::vector<std::string> cappedPandoc(std::vector<std::string> arguments, const char* heap = "8g")
{
    arguments.insert(arguments.begin(), { "pandoc", "+RTS", std::string("-M") + heap, "-RTS" });
    return arguments;
}

// How long a peer may run before its figure is given up.
inline constexpr std::chrono::seconds peerTimeout { 600 };

}
