#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What a person typed while the editor they turned to could not take it yet (its page still
// loading, its session still opening), kept in order to be given to the editor at its caret:
// text, Enter, Backspace, the caret sent to the text's start or end (Ctrl+Home, Ctrl+End) and a
// press of the pointer in the editor, which puts the caret where it was pressed. A Backspace takes
// back the last character kept when there is one.
// Holds at most `limit` bytes of text; what comes beyond it, or is not UTF-8, is not kept.
class TypedKeys {
public:
    static constexpr std::size_t limit = 64 * 1024;

    struct Key {
        enum class Kind { text, enter, backspace, toStart, toEnd, press };
        Kind kind = Kind::text;
        // The text typed, for `text` only.
        std::string text;
        // Where the editor was pressed, in its widget's coordinates, for `press` only.
        double x = 0;
        double y = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

    void addText(std::string_view utf8);
    void addEnter();
    void addBackspace();
    void addToStart();
    void addToEnd();
    void addPress(double x, double y);

    bool empty() const { return m_keys.empty(); }
    // The keys kept, which go from here.
    std::vector<Key> take();
    void append(const std::vector<Key>& keys);

    // The editor page's typing input: [{"text": "Heron"}, {"key": "Enter"}, {"key": "Backspace"}],
    // {"key": "TextStart"} or {"key": "TextEnd"} for the caret sent there, and
    // {"press": {"x": 12, "y": 40}} for a press there.
    static nlohmann::json pageInput(const std::vector<Key>& keys);

private:
    void addKey(Key::Kind kind);
    bool movesCaret(const Key& key) const;

    std::vector<Key> m_keys;
    std::size_t m_bytes = 0;
};

}
