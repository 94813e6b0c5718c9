/*
 * Runs a program to its end with the given text as standard input, and returns its exit status and
 * everything it wrote. Three hidden files in the working folder carry the streams; they are read
 * back once the child has ended and are then deleted.
 */
#include <PlatformKitTesting/RunProgram.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ostrel::testing {

namespace {

std::string readWhole(const std::filesystem::path& path)
{
    // A file that was never created, as when the program could not start, reads as an empty
    // string.
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

}

ProgramResult runProgram(const std::filesystem::path& folder, std::vector<std::string> arguments, std::string_view input)
{
    // Files rather than pipes: a chatty program can never block on a full pipe.
    const auto feed = folder / ".program-input";
    const auto output = folder / ".program-output";
    const auto errors = folder / ".program-errors";
    // The temporary stream closes at the end of this statement, so the input is on file before the
    // child opens it.
    std::ofstream(feed, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in order, so the files are opened after the change of
    // folder. The folder therefore has to be an absolute path.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, feed.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    ProgramResult result;
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A program that could not start or was ended by a signal leaves result.status at its
        // initial value.
        if (waitpid(child, &status, 0) == child && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.output = readWhole(output);
    result.errors = readWhole(errors);
    std::error_code ignored;
    for (const auto& file : { feed, output, errors })
        std::filesystem::remove(file, ignored);
    return result;
}

}
