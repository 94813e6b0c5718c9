/*
 * Walks one inline text the way the renderer's parser reads it and collects the files its links
 * name. scanInline() sets up an Inline state and tokenize() moves its position forward: runRules()
 * tries one rule after another, and a character no rule takes is plain text. link() and image()
 * look ahead for the closing bracket through parseLinkLabel() and skipToken(), which run the same
 * rules silently, and then tokenize what the brackets hold. A rule that returns false leaves pos
 * where it was. What can't be settled here throws Unsure, which ends the whole scan.
 */
#include "LinkScannerPrivate.h"

#include <unordered_map>

// The inline rules of the renderer's markdown parser that consume text a link could be made of:
// text, bare addresses, line breaks, escapes, code spans, links, images, autolinks and raw HTML.
// Emphasis, strikethrough and entities never hold a bracket, so they are read as plain text.

namespace ostrel::linkscan {

namespace {

// Depth at which the scan gives up with Unsure. tokenize() and skipToken() both test it, which
// bounds the recursion through nested labels and descriptions.
constexpr int maxInlineNesting = 40;

// Characters at which text() stops because another rule may start there. A character that starts a
// rule must be listed, or text() would run past it and the rule would not see it.
bool isTerminator(char c)
{
    switch (c) {
    case '\n':
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '*':
    case '+':
    case '-':
    case ':':
    case '<':
    case '=':
    case '>':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSchemeCharacter(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// <scheme:rest> with a scheme of 2 to 32 characters and no space, control character or angle bracket.
bool isAutolinkURL(std::string_view url)
{
    auto colon = url.find(':');
    // The colon's index is the scheme's length, so "a:b" (1) is refused and "ab:c" (2) passes.
    if (colon == std::string_view::npos || colon < 2 || colon > 32 || !isAsciiLetter(url[0]))
        return false;
    for (std::size_t index = 1; index < colon; ++index) {
        if (!isSchemeCharacter(url[index]))
            return false;
    }
    for (std::size_t index = colon + 1; index < url.size(); ++index) {
        auto c = static_cast<unsigned char>(url[index]);
        if (c <= 0x20 || c == '<' || c == '>')
            return false;
    }
    return true;
}

bool isEmailLocalCharacter(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// One dot-separated part of the domain: hyphens may stand inside it but not at either end.
bool isEmailLabel(std::string_view label)
{
    if (label.empty() || label.size() > 63)
        return false;
    auto alnum = [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); };
    if (!alnum(label.front()) || !alnum(label.back()))
        return false;
    for (char c : label) {
        if (!alnum(c) && c != '-')
            return false;
    }
    return true;
}

// The first "@" splits the address; a second one lands in a domain label and is refused there. A
// domain needs no dot, so "a@b" passes.
bool isAutolinkEmail(std::string_view url)
{
    auto at = url.find('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    for (std::size_t index = 0; index < at; ++index) {
        if (!isEmailLocalCharacter(url[index]))
            return false;
    }
    auto domain = url.substr(at + 1);
    while (true) {
        auto dot = domain.find('.');
        if (!isEmailLabel(domain.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        domain.remove_prefix(dot + 1);
    }
}

// The state the rules share. pos and posMax bound the stretch being read while src stays whole, so
// positions are indexes into the full text even inside a link's label. The text behind src and
// both referenced objects must outlive it.
struct Inline {
    std::string_view src;
    int pos = 0;
    int posMax = 0;
    int level = 0;
    int linkLevel = 0;
    // Where skipping a token from each position ends; made on first use, -1 for unknown.
    std::vector<int> cache;
    // The start of the last run of backticks of each length, over the whole text.
    std::unordered_map<int, int> lastRuns;
    bool backticksScanned = false;
    const std::optional<References>& references;
    std::vector<std::string>& links;

    Inline(std::string_view source, const std::optional<References>& references, std::vector<std::string>& links)
        : src(source)
        , posMax(static_cast<int>(source.size()))
        , references(references)
        , links(links)
    {
    }

    int size() const { return static_cast<int>(src.size()); }
    // Checks against the whole text, not posMax, so a rule that must stay inside a label has to
    // compare with posMax itself. The '\0' lets rules look ahead past the end.
    char at(int index) const { return index >= 0 && index < size() ? src[index] : '\0'; }
};

void tokenize(Inline& state);
bool runRules(Inline& state, bool silent);

// Moves pos past one token without recording links; a character no rule takes is a token of its
// own. The end is cached by start position because nested brackets make parseLinkLabel() cross the
// same text repeatedly.
void skipToken(Inline& state)
{
    const int pos = state.pos;
    if (state.cache.empty())
        state.cache.assign(state.src.size() + 1, -1);
    if (state.cache[pos] >= 0) {
        state.pos = state.cache[pos];
        return;
    }
    if (state.level >= maxInlineNesting)
        throw Unsure {};
    ++state.level;
    bool ok = runRules(state, true);
    --state.level;
    if (!ok)
        ++state.pos;
    state.cache[pos] = state.pos;
}

// Returns the index of the "]" that matches the "[" at start, or -1, and puts pos back either way.
// Brackets in code spans or after a backslash don't count, since skipToken() passes them within
// one token.
int parseLinkLabel(Inline& state, int start, bool disableNested)
{
    const int max = state.posMax;
    const int oldPos = state.pos;
    state.pos = start + 1;
    int level = 1;
    bool found = false;
    while (state.pos < max) {
        char marker = state.at(state.pos);
        if (marker == ']') {
            --level;
            if (level == 0) {
                found = true;
                break;
            }
        }
        const int prevPos = state.pos;
        skipToken(state);
        // A "[" passed in a single step was no link, so it opens a nested level. A longer step
        // means a complete link stood there, which link text may not hold: in "[a [b](c) d](e)"
        // the inner link moves pos from 3 to 9, so the outer one fails.
        if (marker == '[') {
            if (prevPos == state.pos - 1) {
                ++level;
            } else if (disableNested) {
                state.pos = oldPos;
                return -1;
            }
        }
    }
    int labelEnd = found ? state.pos : -1;
    state.pos = oldPos;
    return labelEnd;
}

// parseLinkTitle for one line of inline text: where the title ends, if it does.
std::optional<int> parseLinkTitle(std::string_view str, int pos, int max)
{
    if (pos >= max)
        return std::nullopt;
    char marker = str[pos];
    if (marker != '"' && marker != '\'' && marker != '(')
        return std::nullopt;
    ++pos;
    // A title opened by "(" closes with ")", and another unescaped "(" inside it means there is no
    // title.
    if (marker == '(')
        marker = ')';
    while (pos < max) {
        char code = str[pos];
        if (code == marker)
            return pos + 1;
        if (code == '(' && marker == ')')
            return std::nullopt;
        if (code == '\\' && pos + 1 < max)
            ++pos;
        ++pos;
    }
    return std::nullopt;
}

int skipBlanks(const Inline& state, int pos, int max)
{
    for (; pos < max; ++pos) {
        char code = state.at(pos);
        if (!isSpace(code) && code != '\n')
            break;
    }
    return pos;
}

// Resolves "[text][label]", "[text][]" and "[text]"; references must be set. For "[a][b]" pos
// comes in as 3 and leaves as 6, with "b" as the label. An empty or unclosed second pair falls
// back to the first text. The result points into the reference map and is null for an undefined
// label.
const Destination* referenceFor(Inline& state, int& pos, int labelStart, int labelEnd)
{
    const int max = state.posMax;
    std::string_view label;
    if (pos < max && state.at(pos) == '[') {
        int start = pos + 1;
        pos = parseLinkLabel(state, pos, false);
        if (pos >= 0)
            label = state.src.substr(start, pos++ - start);
        else
            pos = labelEnd + 1;
    } else {
        pos = labelEnd + 1;
    }
    if (label.empty())
        label = state.src.substr(labelStart, labelEnd - labelStart);
    auto found = state.references->find(normalizedLabel(label));
    return found == state.references->end() ? nullptr : &found->second;
}

// Tries a destination in parentheses first and turns to a reference when that is absent or
// malformed. A silent call works out where the link ends and records nothing.
bool link(Inline& state, bool silent)
{
    if (state.at(state.pos) != '[')
        return false;
    const int oldPos = state.pos;
    const int max = state.posMax;
    const int labelStart = state.pos + 1;
    const int labelEnd = parseLinkLabel(state, state.pos, true);
    if (labelEnd < 0)
        return false;
    int pos = labelEnd + 1;
    bool parseReference = true;
    Destination href { .valid = true, .fileHref = {} };
    if (pos < max && state.at(pos) == '(') {
        parseReference = false;
        pos = skipBlanks(state, pos + 1, max);
        if (pos >= max)
            return false;
        auto found = parseLinkDestination(state.src, pos, state.posMax);
        if (found.ok) {
            href = destinationOf(found.raw);
            // A refused destination leaves pos on its first character, which is not ")", so the
            // check below turns to the reference form. In "[a]()" no destination is found, pos
            // already stands on ")", and the link holds without a file.
            if (href.valid)
                pos = found.pos;
            else
                href = {};
            int start = pos;
            pos = skipBlanks(state, pos, max);
            auto title = parseLinkTitle(state.src, pos, state.posMax);
            // A title counts only when blanks separate it from the destination.
            if (pos < max && start != pos && title)
                pos = skipBlanks(state, *title, max);
        }
        if (pos >= max || state.at(pos) != ')')
            parseReference = true;
        ++pos;
    }
    if (parseReference) {
        if (!state.references)
            return false;
        const Destination* found = referenceFor(state, pos, labelStart, labelEnd);
        if (!found) {
            state.pos = oldPos;
            return false;
        }
        href = *found;
    }
    if (!silent) {
        // The link's own file goes in before any found in its text. The label is then read in
        // place by narrowing pos and posMax to it; both must be set again afterwards, as the
        // caller carries on from them.
        if (href.fileHref)
            state.links.push_back(*href.fileHref);
        state.pos = labelStart;
        state.posMax = labelEnd;
        ++state.level;
        ++state.linkLevel;
        tokenize(state);
        --state.linkLevel;
        --state.level;
    }
    state.pos = pos;
    state.posMax = max;
    return true;
}

// Unlike link(), this lets the label hold links and does not retry a failed inline form as a
// reference. The image's own destination is checked but not recorded. After a false result
// tokenize() steps over the "!" and link() gets its turn at the "[".
bool image(Inline& state, bool silent)
{
    const int oldPos = state.pos;
    const int max = state.posMax;
    if (state.at(state.pos) != '!' || state.at(state.pos + 1) != '[')
        return false;
    const int labelStart = state.pos + 2;
    const int labelEnd = parseLinkLabel(state, state.pos + 1, false);
    if (labelEnd < 0)
        return false;
    int pos = labelEnd + 1;
    if (pos < max && state.at(pos) == '(') {
        pos = skipBlanks(state, pos + 1, max);
        if (pos >= max)
            return false;
        auto found = parseLinkDestination(state.src, pos, state.posMax);
        if (found.ok && destinationOf(found.raw).valid)
            pos = found.pos;
        int start = pos;
        pos = skipBlanks(state, pos, max);
        auto title = parseLinkTitle(state.src, pos, state.posMax);
        if (pos < max && start != pos && title)
            pos = skipBlanks(state, *title, max);
        if (pos >= max || state.at(pos) != ')') {
            state.pos = oldPos;
            return false;
        }
        ++pos;
    } else {
        if (!state.references)
            return false;
        if (!referenceFor(state, pos, labelStart, labelEnd)) {
            state.pos = oldPos;
            return false;
        }
    }
    if (!silent) {
        // The description is parsed on its own, and links in it are links of the document.
        Inline description(state.src.substr(labelStart, labelEnd - labelStart), state.references, state.links);
        // The new state has its own positions, cache and linkLevel; handing the depth on keeps the
        // nesting limit in force across nested images.
        description.level = state.level + 1;
        tokenize(description);
    }
    state.pos = pos;
    state.posMax = max;
    return true;
}

// Records nothing, so silent makes no difference. A URL that fails the link check goes on to
// htmlInline(), which throws Unsure because a letter follows the "<".
bool autolink(Inline& state, bool)
{
    int pos = state.pos;
    if (state.at(pos) != '<')
        return false;
    const int start = state.pos;
    const int max = state.posMax;
    for (;;) {
        if (++pos >= max)
            return false;
        char ch = state.at(pos);
        if (ch == '<')
            return false;
        if (ch == '>')
            break;
    }
    auto url = state.src.substr(start + 1, pos - start - 1);
    if (isAutolinkURL(url)) {
        if (!destination(url).valid)
            return false;
    } else if (!isAutolinkEmail(url)) {
        return false;
    }
    state.pos += static_cast<int>(url.size()) + 2;
    return true;
}

// A "<" that may open a tag, comment or declaration ends the scan. In "a < b" a space follows, so
// the "<" stays plain text.
bool htmlInline(Inline& state, bool)
{
    const int pos = state.pos;
    if (state.at(pos) != '<' || pos + 2 >= state.posMax)
        return false;
    char ch = state.at(pos + 1);
    if (ch == '!' || ch == '?' || ch == '/' || isAsciiLetter(ch))
        throw Unsure {};
    return false;
}

bool text(Inline& state)
{
    int pos = state.pos;
    while (pos < state.posMax && !isTerminator(state.at(pos)))
        ++pos;
    if (pos == state.pos)
        return false;
    state.pos = pos;
    return true;
}

bool linkify(Inline& state)
{
    const int pos = state.pos;
    if (state.linkLevel > 0 || pos + 3 > state.posMax)
        return false;
    if (state.at(pos) != ':' || state.at(pos + 1) != '/' || state.at(pos + 2) != '/')
        return false;
    // A bare web address: where it ends is the link finder's business.
    if (pos > 0 && isSchemeCharacter(state.at(pos - 1)))
        throw Unsure {};
    return false;
}

bool newline(Inline& state)
{
    int pos = state.pos;
    if (state.at(pos) != '\n')
        return false;
    ++pos;
    while (pos < state.posMax && isSpace(state.at(pos)))
        ++pos;
    state.pos = pos;
    return true;
}

bool escape(Inline& state)
{
    int pos = state.pos;
    const int max = state.posMax;
    if (state.at(pos) != '\\')
        return false;
    ++pos;
    // A backslash at the end escapes nothing and is left as a plain character.
    if (pos >= max)
        return false;
    char ch = state.at(pos);
    if (ch == '\n') {
        ++pos;
        while (pos < max && isSpace(state.at(pos)))
            ++pos;
        state.pos = pos;
        return true;
    }
    // A space can't be escaped: the backslash alone is taken and the space is left to text().
    if (ch == ' ') {
        state.pos = pos;
        return true;
    }
    // The escaped character whole, however many bytes it takes.
    ++pos;
    while (pos < max && (static_cast<unsigned char>(state.at(pos)) & 0xc0) == 0x80)
        ++pos;
    state.pos = pos;
    return true;
}

// Later runs overwrite earlier ones, so "`a``b`" gives 5 for length 1 and 2 for length 2.
void scanBacktickRuns(Inline& state)
{
    std::size_t pos = 0;
    while ((pos = state.src.find('`', pos)) != std::string_view::npos) {
        std::size_t start = pos;
        while (++pos < state.src.size() && state.src[pos] == '`') { }
        state.lastRuns[static_cast<int>(pos - start)] = static_cast<int>(start);
    }
    state.backticksScanned = true;
}

// Passes a code span whole, so brackets in it open no link. A run of the opener's length closes
// it: in "``a`b``" the run at 3 is too short and the one at 5 ends the span at 7. Without a match
// the opening run is taken as plain text.
bool backtick(Inline& state)
{
    const int start = state.pos;
    if (state.at(start) != '`')
        return false;
    const int max = state.posMax;
    int pos = start + 1;
    while (pos < max && state.at(pos) == '`')
        ++pos;
    const int openerLength = pos - start;
    if (!state.backticksScanned)
        scanBacktickRuns(state);
    // When the last run of this length starts before pos, nothing can close the span and the
    // search is spared.
    auto last = state.lastRuns.find(openerLength);
    if (last != state.lastRuns.end() && last->second >= pos) {
        int matchEnd = pos;
        std::size_t matchStart;
        while ((matchStart = state.src.find('`', static_cast<std::size_t>(matchEnd))) != std::string_view::npos
            && static_cast<int>(matchStart) < max) {
            matchEnd = static_cast<int>(matchStart) + 1;
            while (state.at(matchEnd) == '`')
                ++matchEnd;
            if (matchEnd > max)
                break;
            if (matchEnd - static_cast<int>(matchStart) == openerLength) {
                state.pos = matchEnd;
                return true;
            }
        }
    }
    state.pos = pos;
    return true;
}

// The first rule that matches wins. autolink() must come before htmlInline(), which would throw
// Unsure for an address in angle brackets.
bool runRules(Inline& state, bool silent)
{
    return text(state) || linkify(state) || newline(state) || escape(state) || backtick(state) || link(state, silent)
        || image(state, silent) || autolink(state, silent) || htmlInline(state, silent);
}

void tokenize(Inline& state)
{
    // Kept apart from posMax, which link() narrows for its label and restores before it returns.
    const int end = state.posMax;
    while (state.pos < end) {
        if (state.level >= maxInlineNesting)
            throw Unsure {};
        if (runRules(state, false)) {
            if (state.pos >= end)
                break;
            continue;
        }
        ++state.pos;
    }
}

}

// raw is a view into str, so str must outlive the result. "<>" succeeds with an empty raw, while
// an empty destination without angle brackets fails.
LinkDestinationResult parseLinkDestination(std::string_view str, int start, int max)
{
    LinkDestinationResult result;
    int pos = start;
    auto at = [&](int index) { return index < static_cast<int>(str.size()) ? str[index] : '\0'; };
    if (at(pos) == '<') {
        ++pos;
        while (pos < max) {
            char code = at(pos);
            if (code == '\n' || code == '<')
                return result;
            if (code == '>') {
                result.pos = pos + 1;
                result.raw = str.substr(start + 1, pos - start - 1);
                result.ok = true;
                return result;
            }
            if (code == '\\' && pos + 1 < max) {
                pos += 2;
                continue;
            }
            ++pos;
        }
        return result;
    }
    int level = 0;
    while (pos < max) {
        auto code = static_cast<unsigned char>(at(pos));
        if (code == ' ' || code < 0x20 || code == 0x7f)
            break;
        if (code == '\\' && pos + 1 < max) {
            if (at(pos + 1) == ' ') {
                ++pos;
                continue;
            }
            pos += 2;
            continue;
        }
        if (code == '(') {
            ++level;
            if (level > 32)
                return result;
        }
        if (code == ')') {
            // A ")" without an open partner belongs to the link itself: "a(b)c)" read from 0 stops
            // at 5 with "a(b)c" as raw.
            if (level == 0)
                break;
            --level;
        }
        ++pos;
    }
    if (start == pos || level != 0)
        return result;
    result.raw = str.substr(start, pos - start);
    result.pos = pos;
    result.ok = true;
    return result;
}

// If Unsure is thrown, the files found up to then are already in links. A text without "[" is not
// scanned and so can't throw.
void scanInline(std::string_view content, const std::optional<References>& references, std::vector<std::string>& links)
{
    // Every link and image starts with a bracket; bare addresses are never files.
    if (content.find('[') == std::string_view::npos)
        return;
    Inline state(content, references, links);
    tokenize(state);
}

}
