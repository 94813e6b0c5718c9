/*
 * Gives tests byte-exact file access, conversion between text and byte vectors, and a way to run a
 * program for its output.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>

namespace ostrel::testing {

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

inline std::string stringOf(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

// Runs a program (no shell) and returns its standard output when it exits with 0.
inline std::optional<std::string> runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // GLib finds the end of the arguments by this null; the other entries point into `arguments`,
    // which outlives the synchronous call.
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gsize length = 0;
    gint status = 0;
    GError* error = nullptr;
    gchar* errors = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, &errors,
        &status, &error);
    std::optional<std::string> result;
    // A true `ran` only means the program was started; a non-zero exit or death by a signal shows
    // in the wait status.
    if (ran && g_spawn_check_wait_status(status, nullptr)) {
        result = std::string(output ? output : "");
        (void)length;
    }
    g_free(output);
    g_free(errors);
    // Unlike g_free, g_error_free does not accept null.
    if (error)
        g_error_free(error);
    return result;
}

}
