#include <Shell/AcceleratorTable.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace ostrel {

namespace {

constexpr Accelerator accelerators[] = {
    // Application
    { "app.quit", "Command-Q", "<Control>q" },
    { "app.settings", "Command-,", "<Control>comma" },
    // F1 is where help lives on this desktop.
    { "app.help", "Command-?", "F1" },
    // File
    { "win.new-file", "Command-N", "<Control>n" },
    { "app.new-window", "Option-Command-N", "<Control><Alt>n" },
    { "win.open-file", "Command-O", "<Control>o" },
    { "win.add-folder", "Shift-Command-O", "<Control><Shift>o" },
    { "win.reload-document", "Command-R", "<Control>r" },
    { "win.export-document", "Shift-Command-E", "<Control><Shift>e" },
    { "win.open-writing-desk", "Shift-Command-D", "<Control><Shift>d" },
    { "win.save-document", "Command-S", "<Control>s" },
    { "window.close", "Command-W", "<Control>w" },
    // Edit: find
    { "win.find", "Command-F", "<Control>f" },
    { "win.find-next", "Command-G", "<Control>g" },
    { "win.find-previous", "Shift-Command-G", "<Control><Shift>g" },
    // Edit: library. Control-Alt-arrows switch workspaces on this desktop; Alt-arrows move items
    // in most editors.
    { "win.move-up-in-library", "Option-Command-Up", "<Alt>Up" },
    { "win.move-down-in-library", "Option-Command-Down", "<Alt>Down" },
    // View. F9 shows and hides side panes in the desktop's own applications.
    { "win.toggle-sidebar", "Control-Command-S", "F9" },
    { "app.font-larger", "Command-+", "<Control>plus" },
    // The reader window's hidden second "Larger" key.
    { "app.font-larger", "Command-=", "<Control>equal" },
    { "app.font-smaller", "Command--", "<Control>minus" },
    { "app.font-actual-size", "Command-0", "<Control>0" },
    { "win.focus-mode", "Shift-Command-F", "<Control><Shift>f" },
    // Control-Shift-I opens the toolkit's inspector, and Control-Alt-I is the info panel's.
    { "win.toggle-outline", "Control-Command-I", "<Control><Alt>o" },
    { "win.toggle-info", "Option-Command-I", "<Control><Alt>i" },
    { "win.view-mode-read", "Command-1", "<Control>1" },
    { "win.view-mode-edit", "Command-2", "<Control>2" },
    { "win.view-mode-split", "Command-3", "<Control>3" },
    // Format
    { "win.format::body", "Option-Command-0", "<Control><Alt>0" },
    { "win.format::heading1", "Option-Command-1", "<Control><Alt>1" },
    { "win.format::heading2", "Option-Command-2", "<Control><Alt>2" },
    { "win.format::heading3", "Option-Command-3", "<Control><Alt>3" },
    { "win.format::heading4", "Option-Command-4", "<Control><Alt>4" },
    { "win.format::heading5", "Option-Command-5", "<Control><Alt>5" },
    { "win.format::heading6", "Option-Command-6", "<Control><Alt>6" },
    { "win.format::bold", "Command-B", "<Control>b" },
    { "win.format::italic", "Command-I", "<Control>i" },
    { "win.format::link", "Command-K", "<Control>k" },
    // Go
    { "win.go-back", "Command-[", "<Control>bracketleft" },
    { "win.go-forward", "Command-]", "<Control>bracketright" },
};

// The text controls' own keys: shown beside the Edit menu's items but never installed, so the
// focused control keeps handling them itself.
constexpr Accelerator controlKeys[] = {
    { "app.undo", "Command-Z", "<Control>z" },
    { "app.redo", "Shift-Command-Z", "<Control><Shift>z" },
    { "app.cut", "Command-X", "<Control>x" },
    { "app.copy", "Command-C", "<Control>c" },
    { "app.paste", "Command-V", "<Control>v" },
    { "app.select-all", "Command-A", "<Control>a" },
};

// Keys people expect to keep their desktop meaning: the action allowed to use each (empty: none).
constexpr ReservedAccelerator reserved[] = {
    { "<Control>q", "app.quit" },
    { "<Control>w", "window.close" },
    { "<Control>n", "win.new-file" },
    { "<Control>o", "win.open-file" },
    { "<Control>s", "win.save-document" },
    { "<Control>comma", "app.settings" },
    { "F1", "app.help" },
    // Opens the menu bar.
    { "F10", "" },
};

}

std::span<const Accelerator> acceleratorTable()
{
    return accelerators;
}

std::span<const Accelerator> controlAccelerators()
{
    return controlKeys;
}

std::optional<std::string_view> shownAccelerator(std::string_view action)
{
    for (const auto& entry : controlKeys) {
        if (entry.action == action)
            return entry.accelerator;
    }
    return std::nullopt;
}

std::span<const ReservedAccelerator> reservedAccelerators()
{
    return reserved;
}

std::vector<std::string> acceleratorsFor(std::string_view action)
{
    std::vector<std::string> result;
    for (const auto& entry : accelerators) {
        if (entry.action == action)
            result.emplace_back(entry.accelerator);
    }
    return result;
}

std::optional<std::string> canonicalAccelerator(std::string_view accelerator)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 8> modifierNames { {
        { "control", "<Control>" }, { "ctrl", "<Control>" }, { "ctl", "<Control>" }, { "primary", "<Control>" },
        { "alt", "<Alt>" }, { "shift", "<Shift>" }, { "super", "<Super>" }, { "meta", "<Meta>" },
    } };
    std::set<std::string_view> modifiers;
    std::string_view rest = accelerator;
    while (!rest.empty() && rest.front() == '<') {
        auto close = rest.find('>');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string name(rest.substr(1, close - 1));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        auto known = std::find_if(modifierNames.begin(), modifierNames.end(), [&](const auto& pair) { return pair.first == name; });
        if (known == modifierNames.end())
            return std::nullopt;
        modifiers.insert(known->second);
        rest.remove_prefix(close + 1);
    }
    if (rest.empty())
        return std::nullopt;
    std::string key(rest);
    // Letters name the same key in either case; GTK folds them to lower case too.
    if (key.size() == 1)
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    std::string result;
    for (auto modifier : modifiers)
        result += modifier;
    return result + key;
}

}
