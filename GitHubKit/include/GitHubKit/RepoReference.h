#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// What a user typed to name a repository: owner/repo, a web link (with or without scheme,
// possibly into a tree or blob) or an SSH clone address.
struct RepoReference {
    // The GitHub web site's host; the API host is the client's own setting.
    static constexpr std::string_view defaultWebHost = "github.com";

    class ParseError : public std::exception {
    public:
        enum class Code { notARepository };

        explicit ParseError(std::string_view webHost);
        Code code() const { return Code::notARepository; }
        // "Enter owner/repo or a <web host> link, such as ...".
        const std::string& errorDescription() const { return m_message; }
        const char* what() const noexcept override { return m_message.c_str(); }

    private:
        std::string m_message;
    };

    std::string owner;
    std::string repo;
    std::optional<std::string> ref;
    std::optional<std::string> path;

    // Reads the typed text. Throws ParseError when it names no repository. Makes no request.
    static RepoReference parse(std::string_view text, std::string_view webHost = defaultWebHost);

    friend bool operator==(const RepoReference&, const RepoReference&) = default;
};

}
