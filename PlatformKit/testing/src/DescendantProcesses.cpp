/*
 * Finds the processes below the calling one whose command name starts with a given prefix. It
 * first reads a parent and a name for each numeric entry of /proc into a table, then climbs from
 * each matching process through its parents until it meets the caller or runs out of known
 * ancestors.
 */
#include <PlatformKitTesting/DescendantProcesses.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

namespace ostrel::testing {

std::vector<pid_t> descendantProcesses(std::string_view commandPrefix)
{
    // Each process's parent and command name, from its stat line: "pid (name) state parent ...",
    // where the name may hold spaces and parentheses.
    std::map<pid_t, std::pair<pid_t, std::string>> table;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may exit during the scan; its line then stays empty and the check below skips
        // it.
        std::string line;
        std::getline(std::ifstream(entry.path() / "stat"), line);
        auto open = line.find('(');
        auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        // In "12 (sh) S 1 ..." the last ')' is at index 6, so the parent starts at 6 + 4 = 10,
        // past the state letter.
        pid_t parent = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
        table[static_cast<pid_t>(std::stoi(name))] = { parent, line.substr(open + 1, close - open - 1) };
    }
    std::vector<pid_t> result;
    for (auto& [pid, entry] : table) {
        if (std::string_view(entry.second).substr(0, commandPrefix.size()) != commandPrefix)
            continue;
        // Starting at the parent keeps the caller itself out of the result. The count() test ends
        // the climb at an unlisted parent, before operator[] could insert an entry for it.
        for (pid_t up = entry.first; up > 1 && table.count(up); up = table[up].first) {
            if (up == getpid()) {
                result.push_back(pid);
                break;
            }
        }
    }
    return result;
}

}
