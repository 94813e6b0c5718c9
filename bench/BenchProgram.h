#pragma once

#include "BenchMemory.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ostrel::bench {

// A desktop program started for a benchmark with settings, data and cache folders of its own under
// `home`, its output in home/output.log; killed when this goes. Both sides of a pair draw the same
// way on the virtual display and read no desktop database.
class SpawnedProgram {
public:
    SpawnedProgram(std::vector<std::string> arguments, const std::filesystem::path& home)
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (auto equals = text.find('='); equals != std::string::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        variables["XDG_CONFIG_HOME"] = (home / "config").string();
        variables["XDG_DATA_HOME"] = (home / "data").string();
        variables["XDG_CACHE_HOME"] = (home / "cache").string();
        variables["GSK_RENDERER"] = "cairo";
        variables["GSETTINGS_BACKEND"] = "memory";
        std::vector<std::string> pairs;
        for (const auto& [name, value] : variables)
            pairs.push_back(name + "=" + value);
        std::vector<char*> environment;
        for (auto& pair : pairs)
            environment.push_back(pair.data());
        environment.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (home / "output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnedProgram()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    pid_t pid() const { return m_pid; }
    // The peak of the process's resident memory, in MiB.
    double peakMiB() const { return residentMiB("VmHWM", std::to_string(m_pid)); }
    // The processor time the program's own process (every thread, not its children) has used.
    double processorSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the command's name, which may hold spaces, are plain numbers.
        auto end = line.rfind(')');
        if (end == std::string::npos)
            return 0;
        std::istringstream fields(line.substr(end + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index == 14)
                user = std::stoull(field);
            else if (index == 15)
                system = std::stoull(field);
        }
        return double(user + system) / double(sysconf(_SC_CLK_TCK));
    }

private:
    pid_t m_pid = -1;
};

// Folders of their own for "ours" and "peer" under `scratch`, each with its copy of `text` as
// large.md and a caret that does not blink (a change on the screen no key made); ours starts
// without its first-run panels, in the editor style given.
inline void prepareProgramHomes(const std::filesystem::path& scratch, const std::string& text, const char* version,
    const std::string& editorStyle)
{
    for (const char* who : { "ours", "peer" }) {
        std::filesystem::create_directories(scratch / who / "config" / "gtk-4.0");
        std::filesystem::create_directories(scratch / who / "data");
        std::filesystem::create_directories(scratch / who / "cache");
        std::ofstream(scratch / who / "large.md", std::ios::binary) << text;
        std::ofstream(scratch / who / "config" / "gtk-4.0" / "settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
    }
    std::filesystem::create_directories(scratch / "ours" / "config" / "ostrelmd");
    std::ofstream(scratch / "ours" / "config" / "ostrelmd" / "settings.ini")
        << "[Settings]\nlaunch.started=new\nlaunch.welcomed=true\nlaunch.whatsNewSeen=" << version << "\n"
        << "editor.style=" << editorStyle << "\n";
}

}
