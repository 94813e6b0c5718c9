// Markdown that the writer produced, read again by the renderer (markdown-it and the renderer
// script under node) and through the token parser, must give back the same document. Runs over
// CommonMark's examples; skipped until the renderer script and the pinned packages are present.
#include <ImportKit/MarkdownWriter.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

extern char** environ;

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Runs node without a shell; returns its exit status and what it wrote to standard error.
std::pair<int, std::string> runNode(const fs::path& folder, std::vector<std::string> arguments)
{
    fs::path log = folder / "node.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), "node");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawnp(&child, "node", &actions, nullptr, argv.data(), environ) == 0) {
        waitpid(child, &status, 0);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream stream(log);
    return { status, std::string(std::istreambuf_iterator<char>(stream), {}) };
}

// CommonMark examples that do not come back unchanged, with the reason.
const std::map<int, const char*> knownLosses = {
    // Strong directly inside strong right after a letter: "foo**__**bar" cannot open the outer
    // run, since a run before punctuation that follows a letter is not left-flanking.
    { 417, "nested strong without text between the markers, after a letter" },
};

}

TEST(MarkdownWriterOracle, CommonMarkExamplesSurviveARoundTrip)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    fs::path root(source);
    for (const char* needed : { "RenderKit/Web/ostrel-render.js", "node_modules/markdown-it/dist/browser/markdown-it.umd.min.js",
             "node_modules/commonmark-spec/spec.txt" }) {
        if (!fs::exists(root / needed))
            GTEST_SKIP() << "needs " << needed;
    }
    fs::path script = root / "ImportKit/tests/oracle/tokens.js";
    ostrel::testing::TemporaryFolder folder;

    auto [status, errors] = runNode(folder.path(), { script.string(), root.string(), "examples", (folder / "examples.json").string() });
    ASSERT_EQ(status, 0) << errors;
    nlohmann::json examples = nlohmann::json::parse(std::ifstream(folder / "examples.json"));
    ASSERT_GT(examples.size(), 600u);

    std::vector<MarkdownDocument> documents;
    nlohmann::json written = nlohmann::json::array();
    for (const auto& example : examples) {
        documents.push_back(MarkdownDocument::fromTokenJSON(example["tokens"].get<std::string>()));
        written.push_back(MarkdownWriter::markdown(documents.back()));
    }
    std::ofstream(folder / "written.json") << written.dump();
    std::tie(status, errors) = runNode(folder.path(),
        { script.string(), root.string(), "tokens", (folder / "written.json").string(), (folder / "again.json").string() });
    ASSERT_EQ(status, 0) << errors;
    nlohmann::json again = nlohmann::json::parse(std::ifstream(folder / "again.json"));
    ASSERT_EQ(again.size(), examples.size());

    int checked = 0;
    for (std::size_t index = 0; index < examples.size(); ++index) {
        int number = examples[index]["number"].get<int>();
        if (knownLosses.contains(number))
            continue;
        ++checked;
        MarkdownDocument reread = MarkdownDocument::fromTokenJSON(again[index].get<std::string>());
        EXPECT_TRUE(reread == documents[index])
            << "example " << number << " (" << examples[index]["section"].get<std::string>() << ")\n--- markdown\n"
            << examples[index]["markdown"].get<std::string>() << "--- written\n" << written[index].get<std::string>()
            << "--- tokens read back\n" << again[index].get<std::string>() << "\n--- tokens first\n" << examples[index]["tokens"].get<std::string>();
    }
    EXPECT_GT(checked, 550);
}
