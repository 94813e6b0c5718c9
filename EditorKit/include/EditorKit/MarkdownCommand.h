/*
 * Describes one formatting command as a small value that can be built at compile time, compared,
 * and used as a key in hashed containers.
 */
#pragma once

#include <cstddef>
#include <functional>

namespace ostrel {

// A formatting command of the markdown editors. Only `heading` carries a value, its level.
struct MarkdownCommand {
    enum class Kind {
        bold,
        italic,
        strikethrough,
        code,
        link,
        image,
        heading,
        paragraph,
        bulletedList,
        numberedList,
        taskItem,
        quote,
        codeBlock,
        insertTable,
        horizontalRule,
        indent,
        outdent,
    };

    Kind kind = Kind::paragraph;
    // For `heading` only; levels above 6 act as 6, levels below 1 as `paragraph`.
    int level = 0;

    constexpr MarkdownCommand() = default;
    // Not explicit, so a bare kind converts to a command; `Kind::heading` passed this way keeps
    // level 0.
    constexpr MarkdownCommand(Kind kind)
        : kind(kind)
    {
    }
    static constexpr MarkdownCommand heading(int level)
    {
        MarkdownCommand command(Kind::heading);
        // Stored unclamped: heading(6) and heading(7) act alike yet compare unequal.
        command.level = level;
        return command;
    }

    friend constexpr bool operator==(const MarkdownCommand& a, const MarkdownCommand& b)
    {
        return a.kind == b.kind && (a.kind != Kind::heading || a.level == b.level);
    }
};

}

template<>
struct std::hash<ostrel::MarkdownCommand> {
    std::size_t operator()(const ostrel::MarkdownCommand& command) const noexcept
    {
        std::size_t value = std::hash<int>()(static_cast<int>(command.kind));
        // Mixes in the level only where equality compares it; otherwise two equal `bold` commands
        // with different levels could hash differently.
        if (command.kind == ostrel::MarkdownCommand::Kind::heading)
            value = value * 31 + std::hash<int>()(command.level);
        return value;
    }
};
