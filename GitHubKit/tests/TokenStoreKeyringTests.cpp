// Runs inside scripts/with-keyring: a private session bus with an unlocked gnome-keyring whose
// files live in a temporary XDG_DATA_HOME.

#include <GitHubKit/GitHubAccount.h>

#include "GitHubTestSupport.h"

#include <PlatformKit/LibsecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ostrel;

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a program with arguments (no shell) and collects what it writes to standard output.
CommandResult run(std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(count));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult lookUpToken()
{
    return run({ "secret-tool", "lookup", "service", "org.ostrelmd.OstrelMD.github", "account", "token" });
}

bool anyFileContains(const std::string& needle, const std::filesystem::path& scratch)
{
    std::vector<std::string> roots { scratch.string() };
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
        roots.push_back(environment(variable));
    for (const auto& root : roots) {
        if (root.empty())
            continue;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            std::ifstream file(it->path(), std::ios::binary);
            std::string contents((std::istreambuf_iterator<char>(file)), {});
            if (contents.find(needle) != std::string::npos)
                return true;
        }
    }
    return false;
}

template<class T>
Outcome<T> runToEnd(Task<T> task)
{
    std::optional<Outcome<T>> outcome;
    startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(60)));
    return std::move(*outcome);
}

}

TEST(TokenStoreKeyring, SignInStoresTheTokenInTheKeyringAndSignOutRemovesIt)
{
    // Refuse to run against a real user's keyring.
    ASSERT_NE(environment("XDG_DATA_HOME").find("ostrel-keyring-"), std::string::npos) << "run through scripts/with-keyring";

    ostrel::testing::TemporaryFolder temporary;
    ostrel::testing::FakeGitHub github;
    github.onJSON("/user", R"({"login":"octocat"})");
    HttpClient session(HttpClientOptions { github.server.caFile() });
    VirtualClock clock;
    Settings settings(clock, temporary / "settings.ini");
    LibsecretStore secrets;
    WorkerPool pool(2);
    GitHubClientOptions options;
    options.apiHost = github.host();
    GitHubAccount account(GitHubAccount::defaultTokenStore(secrets), ResponseCache(temporary / "GitHub"), session,
        settings, pool, options);

    const std::string token = "ghp_keyringTest0123456789abcdefABCDEF";
    ASSERT_TRUE(runToEnd(account.signIn(token)).hasValue());
    auto found = lookUpToken();
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.output, token);
    EXPECT_EQ(account.tokens().read(), token);

    // The client reads the token from the keyring for its requests.
    github.onJSON("/repos/octocat/notes", R"({"name":"notes","owner":{"login":"octocat"},"private":true,"default_branch":"main"})");
    account.client()->repository("octocat", "notes");
    EXPECT_EQ(github.server.requests().back().headers.value("Authorization"), "Bearer " + token);
    settings.flush();
    EXPECT_FALSE(anyFileContains(token, temporary.path()));

    ASSERT_TRUE(runToEnd(account.signOut()).hasValue());
    EXPECT_NE(lookUpToken().status, 0);
    EXPECT_FALSE(account.tokens().read());
    // Removing again is no failure.
    EXPECT_NO_THROW(account.tokens().remove());
}
