#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Where the preview command writes the page, piece by piece: standard output, or a file that is
// created when the first piece arrives, so that a preview that fails leaves no file behind.
class PreviewOutput {
public:
    // Standard output without a file.
    explicit PreviewOutput(std::optional<std::filesystem::path> file);
    ~PreviewOutput();
    PreviewOutput(const PreviewOutput&) = delete;
    PreviewOutput& operator=(const PreviewOutput&) = delete;

    // After a failure the rest is dropped; finish reports it.
    void write(std::string_view piece);
    // Flushes and closes. The message for the user when anything could not be written, none when
    // all was.
    std::optional<std::string> finish();

private:
    std::optional<std::filesystem::path> m_path;
    std::FILE* m_stream = nullptr;
    int m_error = 0;
    bool m_failed = false;
};

}
