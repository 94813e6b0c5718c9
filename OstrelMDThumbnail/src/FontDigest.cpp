/*
 * Condenses a fully loaded fontconfig configuration into a short one, by running sample patterns
 * through the full rules and writing down what came of them as plain rules. make() collects the
 * stamps and builds the XML from the folders, settings() and familyOrders(), which both get their
 * patterns from prepared(). text() and parse() are the two directions of one line-based format and
 * have to change together; the XML comes last because it alone spans lines. A parsed digest says
 * nothing about its age: ask current(), with a fresh environmentKey(), before using
 * configuration().
 */
#include "FontDigest.h"

#include <PlatformKit/XdgPaths.h>

#include <pango/pango.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace ostrel {

namespace {

// parse() refuses text with any other first line, so a change of format needs a change here to
// turn away digests already on disk.
constexpr std::string_view header = "ostrelmd font digest 1\n";
constexpr std::string_view configurationLine = "configuration\n";

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

// A null string becomes an empty one, since std::string cannot be built from null.
std::string text(const FcChar8* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

// Copies the strings out and frees the list, so a caller may pass a fontconfig call's result
// straight in. A null list gives an empty vector.
std::vector<std::string> strings(FcStrList* list)
{
    std::vector<std::string> result;
    if (!list)
        return result;
    while (FcChar8* value = FcStrListNext(list))
        result.push_back(text(value));
    FcStrListDone(list);
    return result;
}

// Makes a value fit for XML text and for quoted attributes. Each character of the input is looked
// at once, so an ampersand written here is not escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string escaped(std::string_view value)
{
    std::string result;
    for (char c : value) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\'': result += "&apos;"; break;
        default: result += c;
        }
    }
    return result;
}

// The pattern Pango would hand fontconfig for `family` in `language`, after the configuration's
// rules and the defaults.
Pattern prepared(FcConfig* config, const std::string& family, const std::string& language)
{
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!language.empty())
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    // Fontconfig takes a null configuration to mean the current one, so the call has to be left
    // out to get a pattern without any rules; settings() compares against such a pattern.
    if (config)
        FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    // Comes after the rules, as in fontconfig's own matching: the defaults fill in only what is
    // still unset, and run earlier they would look to the rules like values the caller had asked
    // for.
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// Equality takes in the binding, so two lists with the same names but another binding count as
// different and familyOrders() writes a rule for each.
struct Family {
    std::string name;
    FcValueBinding binding;
    friend bool operator==(const Family&, const Family&) = default;
};

// A family name as fontconfig compares them: without blanks, in any case.
std::string comparable(std::string_view name)
{
    std::string result;
    for (char c : name) {
        // Only ASCII letters are lowered, other bytes stay as they are: "DejaVu Sans" becomes
        // "dejavusans". Both sides of a lookup have to go through here.
        if (c != ' ')
            result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

// The names of every installed family, comparable.
std::set<std::string> installedFamilies(FcConfig* config)
{
    std::set<std::string> names;
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    // A configuration without a system font set gives an empty set of names, and ruledFamilies()
    // then keeps nothing.
    for (int index = 0; fonts && index < fonts->nfont; ++index) {
        FcChar8* name = nullptr;
        // A font can carry several family names, for instance in several languages, and a rule may
        // use whichever it likes, so all of them are collected.
        for (int id = 0; FcPatternGetString(fonts->fonts[index], FC_FAMILY, id, &name) == FcResultMatch; ++id)
            names.insert(comparable(text(name)));
    }
    return names;
}

// The families the configuration's rules made of the pattern's one, with their bindings: those
// that name an installed family, in order. A name no font has changes no font's rank, and the
// lists the rules write (every metric alias, every script's favourites) are mostly such names.
std::vector<Family> ruledFamilies(FcPattern* pattern, const std::set<std::string>& installed)
{
    std::vector<Family> families;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int id = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, id, &value, &binding) == FcResultMatch; ++id) {
        // The value is a union: u.s may be read only when the type says it holds a string.
        if (value.type != FcTypeString)
            continue;
        // The comparable form serves the lookup alone; the name is kept as the rules spelled it.
        if (installed.contains(comparable(text(value.u.s))))
            families.push_back({ text(value.u.s), binding });
    }
    return families;
}

// The value as an element of a fontconfig edit, or none for types not written here, such as
// matrices and character sets; settings() then leaves out the whole object.
std::optional<std::string> valueElement(const FcValue& value)
{
    char number[64];
    switch (value.type) {
    case FcTypeInteger:
        return "<int>" + std::to_string(value.u.i) + "</int>";
    case FcTypeDouble:
        // Seventeen significant digits are enough for a double to read back as the same value: 0.1
        // is written as 0.10000000000000001.
        std::snprintf(number, sizeof number, "%.17g", value.u.d);
        return "<double>" + std::string(number) + "</double>";
    case FcTypeBool:
        return std::string(value.u.b ? "<bool>true</bool>" : "<bool>false</bool>");
    case FcTypeString:
        return "<string>" + escaped(text(value.u.s)) + "</string>";
    default:
        return std::nullopt;
    }
}

// All values of one object, in order. They are not copies: their strings still belong to the
// pattern, which has to outlive the result.
std::vector<FcValue> values(FcPattern* pattern, const char* object)
{
    std::vector<FcValue> result;
    FcValue value;
    for (int index = 0; FcPatternGet(pattern, object, index, &value) == FcResultMatch; ++index)
        result.push_back(value);
    return result;
}

// Compares in order. The form of std::equal with both ends given also says false when one list is
// longer, and never reads past the shorter.
bool sameValues(const std::vector<FcValue>& left, const std::vector<FcValue>& right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
        [](const FcValue& a, const FcValue& b) { return FcValueEqual(a, b); });
}

// What the configuration's rules set on every pattern beyond the families: antialiasing,
// hinting, subpixel order and the like, as edits that set the same values. The sizes are left to
// the defaults that derive them from each pattern's own.
std::string settings(FcConfig* full, const std::string& language)
{
    // The same request with and without the rules: what differs between the two is the rules'
    // doing. Both patterns stay alive to the end because the values compared below point into
    // them.
    auto ruled = prepared(full, "sans-serif", language);
    auto bare = prepared(nullptr, "sans-serif", language);
    static const std::set<std::string> derived = { FC_FAMILY, FC_LANG, FC_SIZE, FC_PIXEL_SIZE, FC_PRGNAME };
    std::string edits;
    FcPatternIter iterator;
    FcPatternIterStart(ruled.get(), &iterator);
    if (!FcPatternIterIsValid(ruled.get(), &iterator))
        return edits;
    do {
        const char* object = FcPatternIterGetObject(ruled.get(), &iterator);
        if (!object || derived.contains(object))
            continue;
        auto given = values(ruled.get(), object);
        // Equal values come from the defaults, which a pattern gets without any rule, so writing
        // them down would only make the digest longer.
        if (sameValues(given, values(bare.get(), object)))
            continue;
        std::string elements;
        bool simple = true;
        for (const auto& value : given) {
            auto element = valueElement(value);
            // One value that cannot be written drops the object's whole edit: assigning the others
            // alone would give it a list the rules never made.
            simple = simple && element.has_value();
            if (element)
                elements += *element;
        }
        if (simple && !given.empty())
            edits += "<edit name=\"" + escaped(object) + "\" mode=\"assign_replace\">" + elements + "</edit>";
    } while (FcPatternIterNext(ruled.get(), &iterator));
    // Without edits there is no match element at all, only an empty string that adds nothing to
    // the configuration.
    return edits.empty() ? edits : "<match target=\"pattern\">" + edits + "</match>\n";
}

// The binding's name as the XML attribute wants it; a value other than strong and same is written
// as weak.
const char* bindingName(FcValueBinding binding)
{
    switch (binding) {
    case FcValueBindingStrong:
        return "strong";
    case FcValueBindingSame:
        return "same";
    default:
        return "weak";
    }
}

// Replaces the pattern's families with `families`, each run of one binding in one edit.
std::string familyEdits(const std::vector<Family>& families)
{
    std::string edits;
    for (size_t start = 0; start < families.size();) {
        // An edit has room for one binding, so each change of binding starts a new one. A and B
        // strong, then C weak, give two edits: the first replaces the pattern's families with A
        // and B, the second appends C behind them. Were the second to replace too, A and B would
        // be lost.
        size_t end = start;
        edits += std::string("<edit name=\"family\" mode=\"") + (start == 0 ? "assign_replace" : "append_last")
            + "\" binding=\"" + bindingName(families[start].binding) + "\">";
        // Takes at least the family at start, which equals itself in binding, so the outer loop
        // moves on each time.
        for (; end < families.size() && families[end].binding == families[start].binding; ++end)
            edits += "<string>" + escaped(families[end].name) + "</string>";
        edits += "</edit>";
        start = end;
    }
    return edits;
}

std::string familyTest(const std::string& family)
{
    return "<test name=\"family\"><string>" + escaped(family) + "</string></test>";
}

// For each family the list the full configuration's rules make of it for the default language,
// and for each other language where its list differs. The language rules come first: once a rule
// has replaced the generic name, the ones after it no longer match.
std::string familyOrders(FcConfig* full, const std::vector<std::string>& languages, const std::string& defaultLanguage)
{
    auto installed = installedFamilies(full);
    std::string rules;
    for (const auto& family : FontDigest::families()) {
        // The pattern is a temporary that lives until this statement ends; that suffices, as
        // ruledFamilies() copies the names into strings.
        auto base = ruledFamilies(prepared(full, family, defaultLanguage).get(), installed);
        for (const auto& language : languages) {
            if (language == defaultLanguage)
                continue;
            auto own = ruledFamilies(prepared(full, family, language).get(), installed);
            // A language that yields the default's list needs no rule of its own: the rule without
            // a language test, written after this loop, covers it.
            if (own == base)
                continue;
            rules += "<match target=\"pattern\">" + familyTest(family) + "<test name=\"lang\"><string>" + escaped(language)
                + "</string></test>" + familyEdits(own) + "</match>\n";
        }
        // With no installed family to name there is nothing to put in the pattern's place, so no
        // rule is written.
        if (!base.empty())
            rules += "<match target=\"pattern\">" + familyTest(family) + familyEdits(base) + "</match>\n";
    }
    return rules;
}

// An unset variable and an empty one give the same result, and so the same key.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The key takes up one line of the digest; a line break in it would make parse() read the
// remainder as another line. Applying this twice changes nothing, so make() can repeat it on a
// finished key.
std::string oneLine(std::string value)
{
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

// The whole field has to be a decimal number that fits: "12x", an empty field and an overflowing
// one all give none.
std::optional<std::int64_t> number(std::string_view field)
{
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// "stamp EXISTS SECONDS NANOSECONDS SIZE INODE PATH"
std::optional<FileStamp> parseStamp(std::string_view line)
{
    constexpr std::string_view prefix = "stamp ";
    if (!line.starts_with(prefix))
        return std::nullopt;
    line.remove_prefix(prefix.size());
    std::int64_t fields[5] = {};
    // Only the first five blanks separate fields, and the path comes last, so it may contain
    // blanks: "stamp 1 90 5 2048 77 /a b" gives inode 77 and the path "/a b".
    for (auto& field : fields) {
        auto space = line.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        auto value = number(line.substr(0, space));
        if (!value)
            return std::nullopt;
        field = *value;
        line.remove_prefix(space + 1);
    }
    if (line.empty())
        return std::nullopt;
    FileStamp stamp;
    stamp.exists = fields[0] != 0;
    stamp.seconds = fields[1];
    stamp.nanoseconds = fields[2];
    stamp.size = fields[3];
    // Undoes the cast in text(): an inode above the signed range is written as a negative number
    // and gets its old bits back here.
    stamp.inode = static_cast<std::uint64_t>(fields[4]);
    stamp.path = std::string(line);
    return stamp;
}

}

const std::vector<std::string>& FontDigest::families()
{
    static const std::vector<std::string> names = { "sans-serif", "monospace" };
    return names;
}

std::vector<std::string> FontDigest::languages()
{
    // The set does the sorting and drops repeats, as several scripts can share a sample language
    // and the default may be among them.
    std::set<std::string> names;
    names.insert(pango_language_to_string(pango_language_get_default()));
    for (int script = PANGO_SCRIPT_COMMON; script <= PANGO_SCRIPT_SIGNWRITING; ++script) {
        // Pango has no sample language for some scripts and returns null for them.
        if (PangoLanguage* language = pango_script_get_sample_language(static_cast<PangoScript>(script)))
            names.insert(pango_language_to_string(language));
    }
    return { names.begin(), names.end() };
}

// A single line such as "fontconfig N; FONTCONFIG_FILE=; ...; language=en-us". It is compared as a
// whole, so a change in any part makes a digest out of date.
std::string FontDigest::environmentKey()
{
    std::string key = "fontconfig " + std::to_string(FcGetVersion());
    for (const char* name : { "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
             "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        key += std::string("; ") + name + "=" + environmentValue(name);
    key += std::string("; language=") + pango_language_to_string(pango_language_get_default());
    return oneLine(std::move(key));
}

std::optional<FontDigest> FontDigest::make(FcConfig* full, const std::vector<std::string>& languages,
    std::string environmentKey)
{
    FontDigest digest;
    digest.m_environmentKey = oneLine(std::move(environmentKey));

    // Every file read, the folders they lie in (a file added beside them), the places a user's
    // own configuration would be read from once it exists, and the font folders: a font added or
    // taken away can change the families the digest lists.
    std::vector<std::string> paths = strings(FcConfigGetConfigFiles(full));
    // The count is taken before the loop because the loop appends to the same vector; otherwise it
    // would go on to the parents of the parents without end.
    for (size_t index = 0, count = paths.size(); index < count; ++index)
        paths.push_back(std::filesystem::path(paths[index]).parent_path().string());
    auto fontFolders = strings(FcConfigGetFontDirs(full));
    paths.insert(paths.end(), fontFolders.begin(), fontFolders.end());
    auto userFolder = XdgPaths::configFolder().parent_path() / "fontconfig";
    auto home = XdgPaths::homeFolder();
    // These are stamped even when they do not exist: the stamp then says so, and current() notices
    // once one appears.
    for (const auto& path : { userFolder, userFolder / "fonts.conf", userFolder / "conf.d", home / ".fonts.conf",
             home / ".fonts.conf.d" })
        paths.push_back(path.string());
    std::set<std::string> seen;
    for (auto& path : paths) {
        if (path.find('\n') != std::string::npos)
            return std::nullopt;
        // Many configuration files share a folder, so paths repeat; each is stamped once, at its
        // first place in the list.
        if (seen.insert(path).second)
            digest.m_stamps.push_back(FileStamp::of(path));
    }

    std::string defaultLanguage = pango_language_to_string(pango_language_get_default());
    std::string configuration = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    // Naming the same font and cache folders lets fontconfig find the caches it already has for
    // them.
    for (const auto& folder : fontFolders)
        configuration += "<dir>" + escaped(folder) + "</dir>\n";
    for (const auto& folder : strings(FcConfigGetCacheDirs(full)))
        configuration += "<cachedir>" + escaped(folder) + "</cachedir>\n";
    configuration += settings(full, defaultLanguage);
    configuration += familyOrders(full, languages, defaultLanguage);
    configuration += "</fontconfig>\n";
    digest.m_configuration = std::move(configuration);
    return digest;
}

bool FontDigest::current(std::string_view environmentKey) const
{
    // The cheap comparison goes first: with another key no file needs a look.
    if (environmentKey != m_environmentKey)
        return false;
    // Takes a new stamp of every path until one differs. An absent file matches as long as it
    // stays absent.
    return std::all_of(m_stamps.begin(), m_stamps.end(),
        [](const FileStamp& stamp) { return FileStamp::of(stamp.path) == stamp; });
}

std::string FontDigest::text() const
{
    std::string result(header);
    result += "environment " + m_environmentKey + "\n";
    for (const auto& stamp : m_stamps) {
        result += "stamp " + std::to_string(stamp.exists ? 1 : 0) + " " + std::to_string(stamp.seconds) + " "
            + std::to_string(stamp.nanoseconds) + " " + std::to_string(stamp.size) + " "
            + std::to_string(static_cast<std::int64_t>(stamp.inode)) + " " + stamp.path + "\n";
    }
    // Marks the end of the lines parse() reads one by one; whatever follows is the configuration,
    // unaltered.
    result += configurationLine;
    result += m_configuration;
    return result;
}

std::optional<FontDigest> FontDigest::parse(std::string_view text)
{
    if (!text.starts_with(header))
        return std::nullopt;
    text.remove_prefix(header.size());
    FontDigest digest;
    bool environment = false;
    // Running out of text before the configuration line means the digest was cut short, and ends
    // in none below.
    while (!text.empty()) {
        auto end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        auto line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The line was cut without its line break, so the constant is compared without its own.
        if (line == configurationLine.substr(0, configurationLine.size() - 1)) {
            // An environment line has to come first, or current() would compare against an empty
            // key; an empty configuration is refused too.
            if (!environment || text.empty())
                return std::nullopt;
            digest.m_configuration = std::string(text);
            return digest;
        }
        if (line.starts_with("environment ")) {
            // Twelve is the length of "environment " with its blank.
            digest.m_environmentKey = std::string(line.substr(12));
            environment = true;
        } else if (auto stamp = parseStamp(line)) {
            digest.m_stamps.push_back(std::move(*stamp));
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}
