/*
 * Splits markdown source into blocks and fills a BlockScan with the inline texts to be read for
 * links and with the reference definitions. State indexes the source by line, and tokenize offers
 * each line to the rules in allRules until one takes it and moves state.line on. Container rules
 * narrow the view by rewriting per-line offsets and blkIndent, call tokenize again for their
 * content, then put the old values back. A rule called with silent set only answers whether its
 * block would start there, which is how terminates finds the end of a paragraph, table, quote or
 * list. Where the scan can't follow the renderer it throws Unsure, which leaves scanBlocks without
 * a result.
 */
#include "LinkScannerPrivate.h"

#include <algorithm>

// The block rules of the renderer's markdown parser, line for line, keeping only what decides
// which texts are read for links and which reference definitions exist.

namespace ostrel::linkscan {

namespace {

// The parser's limit; we stop trusting ourselves well before it.
constexpr int maxBlockNesting = 40;
constexpr std::size_t maxLabelLength = 999;
// Counts the cells that short table rows lack, summed over one table; longer rows lower the sum.
constexpr long maxAutocompletedCells = 65536;

// Only list bases a decision on this, and only on paragraph; the other values just make that test
// fail.
enum class Parent { root, paragraph, reference, blockquote, list, table };

struct State {
    std::string_view src;
    // One entry per line plus a sentinel: offset of the line start, offset of its line break,
    // leading bytes to skip, indent in columns with tabs expanded, and columns hidden by quote
    // markers, needed for tab stops. Container rules change these entries temporarily.
    std::vector<int> bMarks, eMarks, tShift, sCount, bsCount;
    // Column where the content of the current container starts. Rules compare sCount with it: four
    // or more columns beyond means indented code, fewer means the line is outside.
    int blkIndent = 0;
    int line = 0;
    int lineMax = 0;
    // The blkIndent around the innermost open list, or -1 outside lists.
    int listIndent = -1;
    int level = 0;
    Parent parentType = Parent::root;
    BlockScan& scan;

    State(std::string_view source, BlockScan& scan)
        : src(source)
        , scan(scan)
    {
        const int length = static_cast<int>(src.size());
        // One more than the breaks covers a last line without a break, and one more the sentinel.
        const auto lines = static_cast<std::size_t>(std::count(src.begin(), src.end(), '\n')) + 2;
        for (auto* marks : { &bMarks, &eMarks, &tShift, &sCount, &bsCount })
            marks->reserve(lines);
        int pos = 0;
        while (pos < length) {
            const int start = pos;
            int indent = 0, offset = 0;
            while (pos < length && isSpace(src[pos])) {
                ++indent;
                // A tab runs to the next multiple of four: a space and a tab give offset 1, then
                // 4, while indent counts 2 bytes.
                offset += src[pos] == '\t' ? 4 - offset % 4 : 1;
                ++pos;
            }
            // The parser drops a last line of blanks without a line break.
            if (pos == length)
                break;
            auto lineBreak = src.find('\n', static_cast<std::size_t>(pos));
            const int end = lineBreak == std::string_view::npos ? length : static_cast<int>(lineBreak);
            bMarks.push_back(start);
            eMarks.push_back(end);
            tShift.push_back(indent);
            sCount.push_back(offset);
            bsCount.push_back(0);
            pos = end + 1;
        }
        // The sentinel is an empty line at the end of the source. It lets rules look at the line
        // after the last one, as list does with nextLine + 1, and lineMax doesn't count it.
        bMarks.push_back(length);
        eMarks.push_back(length);
        tShift.push_back(0);
        sCount.push_back(0);
        bsCount.push_back(0);
        lineMax = static_cast<int>(bMarks.size()) - 1;
    }

    int size() const { return static_cast<int>(src.size()); }
    // The character at `pos`, or NUL past the end (where the parser reads NaN).
    char at(int pos) const { return pos >= 0 && pos < size() ? src[pos] : '\0'; }
    bool isEmpty(int line) const { return bMarks[line] + tShift[line] >= eMarks[line]; }
    // Runs up to lineMax, not to the caller's endLine, so the result can lie beyond endLine and
    // tokenize must check it again.
    int skipEmptyLines(int from) const
    {
        for (; from < lineMax; ++from) {
            if (bMarks[from] + tShift[from] < eMarks[from])
                break;
        }
        return from;
    }
    int skipSpaces(int pos) const
    {
        while (pos < size() && isSpace(src[pos]))
            ++pos;
        return pos;
    }
    // Both pos and the result are exclusive ends: the result is where the text stops once trailing
    // blanks are dropped, and never falls below min.
    int skipSpacesBack(int pos, int min) const
    {
        if (pos <= min)
            return pos;
        while (pos > min) {
            if (!isSpace(src[--pos]))
                return pos + 1;
        }
        return pos;
    }
    int skipChars(int pos, char code) const
    {
        while (pos < size() && src[pos] == code)
            ++pos;
        return pos;
    }
    int skipCharsBack(int pos, char code, int min) const
    {
        if (pos <= min)
            return pos;
        while (pos > min) {
            if (code != src[--pos])
                return pos + 1;
        }
        return pos;
    }
    // Joins the lines from begin up to, but not including, end, and takes up to indent columns off
    // the front of each.
    std::string getLines(int begin, int end, int indent, bool keepLastLF) const
    {
        std::string result;
        for (int line = begin; line < end; ++line) {
            int lineIndent = 0;
            const int lineStart = bMarks[line];
            int first = lineStart;
            // Includes the line break, except on the last line when keepLastLF is false.
            int last = line + 1 < end || keepLastLF ? eMarks[line] + 1 : eMarks[line];
            while (first < last && lineIndent < indent) {
                char ch = at(first);
                if (isSpace(ch)) {
                    if (ch == '\t')
                        lineIndent += 4 - (lineIndent + bsCount[line]) % 4;
                    else
                        ++lineIndent;
                } else if (first - lineStart < tShift[line]) {
                    // Bytes within tShift count as indent even if they aren't blank. For the item
                    // "- a", list sets tShift to 2, so the "-" is removed along with the space and
                    // "a" is left.
                    ++lineIndent;
                } else {
                    break;
                }
                ++first;
            }
            // A tab can overshoot the indent, and the surplus comes back as spaces: removing 2
            // columns from a leading tab leaves 2 spaces.
            if (lineIndent > indent)
                result.append(static_cast<std::size_t>(lineIndent - indent), ' ');
            // The last source line may have no break, so eMarks + 1 can lie past the end.
            last = std::min(last, size());
            if (first < last)
                result.append(src.substr(first, last - first));
        }
        return result;
    }
    std::string_view lineText(int line) const
    {
        int pos = bMarks[line] + tShift[line];
        int max = eMarks[line];
        return pos < max ? src.substr(pos, max - pos) : std::string_view();
    }
};

std::string_view asciiTrimmed(std::string_view text)
{
    // Just these four characters are trimmed; other Unicode spaces stay in the text.
    auto trimmable = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && trimmable(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && trimmable(text.back()))
        text.remove_suffix(1);
    return text;
}

using Rule = bool (*)(State&, int, int, bool);

// Every rule takes the state, the first line, the end line and the silent flag, and returns
// whether it matched. On a match that isn't silent it must move state.line past its block, or
// tokenize would offer the same line forever.
bool table(State&, int, int, bool);
bool code(State&, int, int, bool);
bool fence(State&, int, int, bool);
bool blockquote(State&, int, int, bool);
bool hr(State&, int, int, bool);
bool list(State&, int, int, bool);
bool reference(State&, int, int, bool);
bool htmlBlock(State&, int, int, bool);
bool heading(State&, int, int, bool);
bool lheading(State&, int, int, bool);
bool paragraph(State&, int, int, bool);

// The order decides between rules that accept the same line: "* * *" is an hr and also a list
// marker, and hr is asked first. The paragraph rule accepts everything, so it must stay last, and
// thanks to it each line finds a rule.
constexpr Rule allRules[] = { table, code, fence, blockquote, hr, list, reference, htmlBlock, heading, lheading, paragraph };
// The rules that may end a paragraph, a reference, a block quote and a list.
constexpr Rule paragraphEnders[] = { table, fence, blockquote, hr, list, htmlBlock, heading };
// The rows of a table are ended by this set too.
constexpr Rule blockquoteEnders[] = { fence, blockquote, hr, list, htmlBlock, heading };
// hr matters most here: after the item "- a", the line "- - -" would also pass
// skipBulletListMarker and be taken for another item.
constexpr Rule listEnders[] = { fence, blockquote, hr };

// Probes the rules with silent set. Callers must set parentType first, because list accepts fewer
// markers inside a paragraph, and must assign state.line afterwards, because hr moves it even in a
// probe.
template<std::size_t count>
bool terminates(const Rule (&rules)[count], State& state, int line, int endLine)
{
    for (Rule rule : rules) {
        if (rule(state, line, endLine, true))
            return true;
    }
    return false;
}

// Reads blocks from startLine until endLine or until a line leaves the container, and leaves
// state.line at the first line not consumed. Containers rely on that value to go on.
void tokenize(State& state, int startLine, int endLine)
{
    int line = startLine;
    while (line < endLine) {
        state.line = line = state.skipEmptyLines(line);
        if (line >= endLine)
            break;
        // A line indented less than the container belongs to an outer one. This also stops at
        // lines that blockquote marked with -1: after "> ```", an unmarked line "a" ends the fence
        // and the quote and is read again outside.
        if (state.sCount[line] < state.blkIndent)
            break;
        // Giving up here abandons the whole scan instead of returning one that lacks the deeper
        // blocks.
        if (state.level >= maxBlockNesting)
            throw Unsure {};
        for (Rule rule : allRules) {
            if (rule(state, line, endLine, false))
                break;
        }
        line = state.line;
        if (line < endLine && state.isEmpty(line)) {
            ++line;
            state.line = line;
        }
    }
}

// The cells of a table row: split at "|" unless escaped; an escaped "|" loses its backslash.
std::vector<std::string> escapedSplit(std::string_view text)
{
    std::vector<std::string> result;
    const int max = static_cast<int>(text.size());
    int pos = 0;
    bool isEscaped = false;
    int lastPos = 0;
    std::string current;
    while (pos < max) {
        char ch = text[pos];
        if (ch == '|') {
            if (!isEscaped) {
                result.push_back(current + std::string(text.substr(lastPos, pos - lastPos)));
                current.clear();
                lastPos = pos + 1;
            } else {
                // Takes the text before the backslash and restarts at the bar itself. For
                // "a\|b|c", current becomes "a" and lastPos 2, so the next bar completes the cell
                // "a|b" and "c" remains as the last one.
                current += text.substr(lastPos, pos - 1 - lastPos);
                lastPos = pos;
            }
        }
        // Looks at just one character back, so a bar after two backslashes still counts as
        // escaped.
        isEscaped = ch == '\\';
        ++pos;
    }
    result.push_back(current + std::string(text.substr(lastPos)));
    return result;
}

// Gives at least one piece, even for empty text, and keeps the empty outer ones: "|---|" gives "",
// "---" and "". The views point into text.
std::vector<std::string_view> plainSplit(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        auto bar = text.find('|', start);
        result.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return result;
        start = bar + 1;
    }
}

// One colon may stand on either side, but at least one dash must remain, so ":" alone fails.
bool isDelimiterCell(std::string_view cell)
{
    if (!cell.empty() && cell.front() == ':')
        cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == ':')
        cell.remove_suffix(1);
    return !cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return c == '-'; });
}

// Removes the cells made by outer bars: "| a | b |" splits into four and keeps two. At most one
// goes from each side, and only if truly empty; a cell holding a space stays.
void trimOuterEmpty(std::vector<std::string>& columns)
{
    if (!columns.empty() && columns.front().empty())
        columns.erase(columns.begin());
    if (!columns.empty() && columns.back().empty())
        columns.pop_back();
}

// Recognises a table by its second line, the delimiter row, and checks the header last. In silent
// mode the body rows aren't looked at.
bool table(State& state, int startLine, int endLine, bool silent)
{
    // A table needs at least a header and a delimiter row before endLine.
    if (startLine + 2 > endLine)
        return false;
    int nextLine = startLine + 1;
    if (state.sCount[nextLine] < state.blkIndent)
        return false;
    if (state.sCount[nextLine] - state.blkIndent >= 4)
        return false;
    int pos = state.bMarks[nextLine] + state.tShift[nextLine];
    if (pos >= state.eMarks[nextLine])
        return false;
    char firstCh = state.at(pos++);
    if (firstCh != '|' && firstCh != '-' && firstCh != ':')
        return false;
    if (pos >= state.eMarks[nextLine])
        return false;
    char secondCh = state.at(pos++);
    if (secondCh != '|' && secondCh != '-' && secondCh != ':' && !isSpace(secondCh))
        return false;
    // A dash followed by a blank is a list item, not a delimiter row.
    if (firstCh == '-' && isSpace(secondCh))
        return false;
    while (pos < state.eMarks[nextLine]) {
        char ch = state.at(pos);
        if (ch != '|' && ch != '-' && ch != ':' && !isSpace(ch))
            return false;
        ++pos;
    }
    auto delimiters = plainSplit(state.lineText(startLine + 1));
    std::size_t aligns = 0;
    for (std::size_t i = 0; i < delimiters.size(); ++i) {
        auto t = scriptTrimmed(delimiters[i]);
        // Empty pieces are fine at the two ends, where outer bars leave them, but not between
        // columns.
        if (t.empty()) {
            if (i == 0 || i == delimiters.size() - 1)
                continue;
            return false;
        }
        if (!isDelimiterCell(t))
            return false;
        ++aligns;
    }
    // Without a bar in the header, "a" over "---" would pass as a table of one column; it is left
    // to lheading.
    auto header = scriptTrimmed(state.lineText(startLine));
    if (header.find('|') == std::string_view::npos)
        return false;
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    auto columns = escapedSplit(header);
    trimOuterEmpty(columns);
    const std::size_t columnCount = columns.size();
    // Header and delimiter row must agree: "a | b" over "---" has 2 columns against 1 and is no
    // table.
    if (columnCount == 0 || columnCount != aligns)
        return false;
    if (silent)
        return true;

    auto oldParentType = state.parentType;
    // With the parent no longer a paragraph, any list marker ends the rows, "2." included.
    state.parentType = Parent::table;
    for (const auto& column : columns)
        state.scan.inlines.emplace_back(scriptTrimmed(column));
    long autocompletedCells = 0;
    for (nextLine = startLine + 2; nextLine < endLine; ++nextLine) {
        if (state.sCount[nextLine] < state.blkIndent)
            break;
        if (terminates(blockquoteEnders, state, nextLine, endLine))
            break;
        auto row = scriptTrimmed(state.lineText(nextLine));
        if (row.empty())
            break;
        if (state.sCount[nextLine] - state.blkIndent >= 4)
            break;
        columns = escapedSplit(row);
        trimOuterEmpty(columns);
        autocompletedCells += static_cast<long>(columnCount) - static_cast<long>(columns.size());
        if (autocompletedCells > maxAutocompletedCells)
            break;
        // Cells beyond the header's count are dropped: a row of 4 under 2 headers adds 2 texts.
        // Cells that a short row lacks add nothing.
        for (std::size_t i = 0; i < columnCount && i < columns.size(); ++i)
            state.scan.inlines.emplace_back(scriptTrimmed(columns[i]));
    }
    state.parentType = oldParentType;
    state.line = nextLine;
    return true;
}

// Adds nothing to the scan, since code holds no links; it just moves past the block.
bool code(State& state, int startLine, int endLine, bool)
{
    if (state.sCount[startLine] - state.blkIndent < 4)
        return false;
    int nextLine = startLine + 1;
    int last = nextLine;
    while (nextLine < endLine) {
        if (state.isEmpty(nextLine)) {
            ++nextLine;
            continue;
        }
        if (state.sCount[nextLine] - state.blkIndent >= 4) {
            ++nextLine;
            last = nextLine;
            continue;
        }
        break;
    }
    state.line = last;
    return true;
}

// Skips a fenced block without adding its content to the scan.
bool fence(State& state, int startLine, int endLine, bool silent)
{
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (pos + 3 > max)
        return false;
    char marker = state.at(pos);
    if (marker != '~' && marker != '`')
        return false;
    int mem = pos;
    pos = state.skipChars(pos, marker);
    int length = pos - mem;
    if (length < 3)
        return false;
    // A backtick later on the opening line means inline code such as "```a```", which a paragraph
    // must read.
    if (marker == '`' && state.src.substr(pos, max - pos).find('`') != std::string_view::npos)
        return false;
    if (silent)
        return true;
    int nextLine = startLine;
    bool haveEndMarker = false;
    for (;;) {
        ++nextLine;
        // A fence that is never closed runs to the end of its container.
        if (nextLine >= endLine)
            break;
        pos = mem = state.bMarks[nextLine] + state.tShift[nextLine];
        max = state.eMarks[nextLine];
        // A line with text that is indented less than the container closes the fence without being
        // consumed.
        if (pos < max && state.sCount[nextLine] < state.blkIndent)
            break;
        if (state.at(pos) != marker)
            continue;
        if (state.sCount[nextLine] - state.blkIndent >= 4)
            continue;
        pos = state.skipChars(pos, marker);
        // The closing run must be at least as long as the opening one: three backticks don't close
        // four.
        if (pos - mem < length)
            continue;
        pos = state.skipSpaces(pos);
        if (pos < max)
            continue;
        haveEndMarker = true;
        break;
    }
    state.line = nextLine + (haveEndMarker ? 1 : 0);
    return true;
}

// Finds the extent of the quote first, rewriting the entries of each line so that the marker
// disappears, then tokenizes those lines as a document of their own and restores the entries.
bool blockquote(State& state, int startLine, int endLine, bool silent)
{
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    const int oldLineMax = state.lineMax;
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos) != '>')
        return false;
    if (silent)
        return true;
    // Each rewritten line pushes one value to all four vectors, without gaps from startLine on;
    // the restoring loop relies on this.
    std::vector<int> oldBMarks, oldBSCount, oldSCount, oldTShift;
    auto oldParentType = state.parentType;
    state.parentType = Parent::blockquote;
    bool lastLineEmpty = false;
    int nextLine;
    for (nextLine = startLine; nextLine < endLine; ++nextLine) {
        const bool isOutdented = state.sCount[nextLine] < state.blkIndent;
        pos = state.bMarks[nextLine] + state.tShift[nextLine];
        max = state.eMarks[nextLine];
        if (pos >= max)
            break;
        if (state.at(pos++) == '>' && !isOutdented) {
            // Column after the marker. For "> a" it goes from 1 to 2 with the space, offset is 2
            // as well, and the content gets indent 0.
            int initial = state.sCount[nextLine] + 1;
            bool spaceAfterMarker;
            bool adjustTab = false;
            if (state.at(pos) == ' ') {
                ++pos;
                ++initial;
                spaceAfterMarker = true;
            } else if (state.at(pos) == '\t') {
                spaceAfterMarker = true;
                // At remainder 3 the tab is one column wide and is used up as the marker's space.
                // Otherwise it stays in the content, and adjustTab takes one column off it: with
                // ">", a tab and "a", initial is 1, offset becomes 3 and the content indent is 2.
                if ((state.bsCount[nextLine] + initial) % 4 == 3) {
                    ++pos;
                    ++initial;
                } else {
                    adjustTab = true;
                }
            } else {
                spaceAfterMarker = false;
            }
            int offset = initial;
            oldBMarks.push_back(state.bMarks[nextLine]);
            state.bMarks[nextLine] = pos;
            while (pos < max) {
                char ch = state.at(pos);
                if (!isSpace(ch))
                    break;
                if (ch == '\t')
                    offset += 4 - (offset + state.bsCount[nextLine] + (adjustTab ? 1 : 0)) % 4;
                else
                    ++offset;
                ++pos;
            }
            // After a quoted line without content there is no paragraph to go on with, so an
            // unmarked line ends the quote.
            lastLineEmpty = pos >= max;
            oldBSCount.push_back(state.bsCount[nextLine]);
            state.bsCount[nextLine] = state.sCount[nextLine] + 1 + (spaceAfterMarker ? 1 : 0);
            oldSCount.push_back(state.sCount[nextLine]);
            state.sCount[nextLine] = offset - initial;
            oldTShift.push_back(state.tShift[nextLine]);
            state.tShift[nextLine] = pos - state.bMarks[nextLine];
            continue;
        }
        if (lastLineEmpty)
            break;
        if (terminates(blockquoteEnders, state, nextLine, endLine)) {
            // Rules that look ahead by lineMax, such as nextLinePos and skipEmptyLines, mustn't
            // see past the quote.
            state.lineMax = nextLine;
            if (state.blkIndent != 0) {
                oldBMarks.push_back(state.bMarks[nextLine]);
                oldBSCount.push_back(state.bsCount[nextLine]);
                oldTShift.push_back(state.tShift[nextLine]);
                oldSCount.push_back(state.sCount[nextLine]);
                // The quote's content is read with blkIndent 0, so the indent of the line that
                // ended it is reduced to match. It is saved like the others and restored later.
                state.sCount[nextLine] -= state.blkIndent;
            }
            break;
        }
        oldBMarks.push_back(state.bMarks[nextLine]);
        oldBSCount.push_back(state.bsCount[nextLine]);
        oldTShift.push_back(state.tShift[nextLine]);
        oldSCount.push_back(state.sCount[nextLine]);
        // An unmarked line may only continue a paragraph. The negative indent makes paragraph
        // rules take it without probing, and makes tokenize and fence stop at it.
        state.sCount[nextLine] = -1;
    }
    const int oldIndent = state.blkIndent;
    // The indents of the quoted lines were made relative to the quote's content, so the outer
    // indent no longer applies.
    state.blkIndent = 0;
    ++state.level;
    tokenize(state, startLine, nextLine);
    --state.level;
    state.lineMax = oldLineMax;
    state.parentType = oldParentType;
    // Enclosing containers may still read these lines and need their own view of them. If Unsure
    // is thrown this is skipped, which does no harm because the State dies with scanBlocks.
    for (std::size_t i = 0; i < oldTShift.size(); ++i) {
        const auto line = startLine + static_cast<int>(i);
        state.bMarks[line] = oldBMarks[i];
        state.tShift[line] = oldTShift[i];
        state.sCount[line] = oldSCount[i];
        state.bsCount[line] = oldBSCount[i];
    }
    state.blkIndent = oldIndent;
    return true;
}

// Needs at least three equal markers with nothing but blanks between them. It doesn't look at
// silent, so a successful probe changes state.line as well.
bool hr(State& state, int startLine, int, bool)
{
    const int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    char marker = state.at(pos++);
    if (marker != '*' && marker != '-' && marker != '_')
        return false;
    int count = 1;
    while (pos < max) {
        char ch = state.at(pos++);
        if (ch != marker && !isSpace(ch))
            return false;
        if (ch == marker)
            ++count;
    }
    if (count < 3)
        return false;
    state.line = startLine + 1;
    return true;
}

// Returns the offset after the marker, or -1. The marker must be followed by a blank or the line
// end, so "-a" is text.
int skipBulletListMarker(const State& state, int startLine)
{
    const int max = state.eMarks[startLine];
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    char marker = state.at(pos++);
    if (marker != '*' && marker != '-' && marker != '+')
        return -1;
    if (pos < max && !isSpace(state.at(pos)))
        return -1;
    return pos;
}

// Like skipBulletListMarker, but for digits followed by "." or ")".
int skipOrderedListMarker(const State& state, int startLine)
{
    const int start = state.bMarks[startLine] + state.tShift[startLine];
    const int max = state.eMarks[startLine];
    int pos = start;
    if (pos + 1 >= max)
        return -1;
    char ch = state.at(pos++);
    if (ch < '0' || ch > '9')
        return -1;
    for (;;) {
        if (pos >= max)
            return -1;
        ch = state.at(pos++);
        if (ch >= '0' && ch <= '9') {
            // At the tenth digit pos - start is 10, so nine digits are the most a number may have.
            if (pos - start >= 10)
                return -1;
            continue;
        }
        if (ch == ')' || ch == '.')
            break;
        return -1;
    }
    if (pos < max && !isSpace(state.at(pos)))
        return -1;
    return pos;
}

// Reads one item per turn of the loop: it measures the marker, makes the item's content the
// current container, tokenizes it, and goes on while the next line has a marker of the same kind.
bool list(State& state, int startLine, int endLine, bool silent)
{
    int nextLine = startLine;
    if (state.sCount[nextLine] - state.blkIndent >= 4)
        return false;
    // Such a line is too deep for a sibling and too shallow for the item's content, so it stays
    // paragraph text. After "-    a", blkIndent is 5 and listIndent 0, and a "- b" at column 4 is
    // no item.
    if (state.listIndent >= 0 && state.sCount[nextLine] - state.listIndent >= 4 && state.sCount[nextLine] < state.blkIndent)
        return false;
    // A new list may cut into a paragraph only if it starts at 1 and its first item isn't empty:
    // "a" followed by "2. b" stays one paragraph. A line left of the item's content is exempt, so
    // "2. b" after "1. a" does become the next item.
    bool isTerminatingParagraph = silent && state.parentType == Parent::paragraph && state.sCount[nextLine] >= state.blkIndent;
    bool isOrdered;
    int posAfterMarker;
    if ((posAfterMarker = skipOrderedListMarker(state, nextLine)) >= 0) {
        isOrdered = true;
        int start = state.bMarks[nextLine] + state.tShift[nextLine];
        // Number(): leading zeros are dropped, so "01." counts as 1.
        auto digits = state.src.substr(start, posAfterMarker - 1 - start);
        bool one = digits.find_first_not_of('0') == digits.size() - 1 && digits.back() == '1';
        if (isTerminatingParagraph && !one)
            return false;
    } else if ((posAfterMarker = skipBulletListMarker(state, nextLine)) >= 0) {
        isOrdered = false;
    } else {
        return false;
    }
    if (isTerminatingParagraph && state.skipSpaces(posAfterMarker) >= state.eMarks[nextLine])
        return false;
    if (silent)
        return true;

    // The bullet, or the "." or ")" after a number. An item with a different one starts a new
    // list.
    const char markerCharCode = state.at(posAfterMarker - 1);
    auto oldParentType = state.parentType;
    state.parentType = Parent::list;
    // The list and its item each add a level, so twenty nested lists reach maxBlockNesting.
    ++state.level;
    while (nextLine < endLine) {
        int pos = posAfterMarker;
        int max = state.eMarks[nextLine];
        // Column right after the marker, while offset becomes the column of the content: 1 and 2
        // for "- a", which gives the item an indent of 2.
        const int initial = state.sCount[nextLine] + posAfterMarker - (state.bMarks[nextLine] + state.tShift[nextLine]);
        int offset = initial;
        while (pos < max) {
            char ch = state.at(pos);
            if (ch == '\t')
                offset += 4 - (offset + state.bsCount[nextLine]) % 4;
            else if (ch == ' ')
                ++offset;
            else
                break;
            ++pos;
        }
        const int contentStart = pos;
        int indentAfterMarker = contentStart >= max ? 1 : offset - initial;
        // More than four columns after the marker mean that the item starts with indented code.
        // With five spaces after "-", offset is 6 and indent 2, so the code rule sees the four
        // columns it needs.
        if (indentAfterMarker > 4)
            indentAfterMarker = 1;
        const int indent = initial + indentAfterMarker;
        const int oldTShift = state.tShift[nextLine];
        const int oldSCount = state.sCount[nextLine];
        const int oldListIndent = state.listIndent;
        state.listIndent = state.blkIndent;
        state.blkIndent = indent;
        // Lets the item's first line appear to begin at its content, so the inner rules don't find
        // the marker again.
        state.tShift[nextLine] = contentStart - state.bMarks[nextLine];
        state.sCount[nextLine] = offset;
        ++state.level;
        // An empty marker line followed by a blank line is a complete, empty item. Tokenizing it
        // would skip the blanks and pull later indented text into the item. The minimum covers a
        // marker on the last line.
        if (contentStart >= max && state.isEmpty(nextLine + 1))
            state.line = std::min(state.line + 2, endLine);
        else
            tokenize(state, nextLine, endLine);
        --state.level;
        // listIndent still holds the outer blkIndent, so this must come before listIndent itself
        // is restored.
        state.blkIndent = state.listIndent;
        state.listIndent = oldListIndent;
        state.tShift[nextLine] = oldTShift;
        state.sCount[nextLine] = oldSCount;
        nextLine = state.line;
        if (nextLine >= endLine)
            break;
        // The line belongs to an outer container, which goes on from state.line.
        if (state.sCount[nextLine] < state.blkIndent)
            break;
        if (state.sCount[nextLine] - state.blkIndent >= 4)
            break;
        if (terminates(listEnders, state, nextLine, endLine))
            break;
        posAfterMarker = isOrdered ? skipOrderedListMarker(state, nextLine) : skipBulletListMarker(state, nextLine);
        if (posAfterMarker < 0)
            break;
        if (markerCharCode != state.at(posAfterMarker - 1))
            break;
    }
    --state.level;
    state.line = nextLine;
    state.parentType = oldParentType;
    return true;
}

// Offset after the line break, so callers see the "\n" within the range; on a last line without a
// break it is the end of the source.
int lineEnd(const State& state, int line)
{
    return std::min(state.eMarks[line] + 1, state.size());
}

// Returns where the text of the following line starts if a definition may run on into it, or -1 if
// a blank line, the end or another block stops it.
int nextLinePos(State& state, int nextLine)
{
    const int endLine = state.lineMax;
    if (nextLine >= endLine || state.isEmpty(nextLine))
        return -1;
    // Deeply indented lines and unmarked lines of a quote always continue, so no rule is probed
    // for them.
    bool isContinuation = state.sCount[nextLine] - state.blkIndent > 3 || state.sCount[nextLine] < 0;
    if (!isContinuation) {
        auto oldParentType = state.parentType;
        state.parentType = Parent::reference;
        bool terminate = terminates(paragraphEnders, state, nextLine, endLine);
        state.parentType = oldParentType;
        if (terminate)
            return -1;
    }
    return state.bMarks[nextLine] + state.tShift[nextLine];
}

// parseLinkTitle, which a reference title may continue over several lines.
struct Title {
    bool ok = false;
    // Set when the range ended before the closing character; the caller may then pass this title
    // on with the next line.
    bool canContinue = false;
    int pos = 0;
    // The closing character, so ")" for a title opened by "(".
    char marker = 0;
};

// Reads one line's part of a title. With previous given there is no opening character, and the
// marker is taken over from it.
Title linkTitle(std::string_view str, int start, int max, const Title* previous)
{
    Title state;
    int pos = start;
    if (previous) {
        state.marker = previous->marker;
    } else {
        if (pos >= max)
            return state;
        char marker = str[pos];
        if (marker != '"' && marker != '\'' && marker != '(')
            return state;
        ++pos;
        state.marker = marker == '(' ? ')' : marker;
    }
    while (pos < max) {
        char code = str[pos];
        if (code == state.marker) {
            state.pos = pos + 1;
            state.ok = true;
            return state;
        }
        // An unescaped "(" isn't allowed inside a title in parentheses.
        if (code == '(' && state.marker == ')')
            return state;
        if (code == '\\' && pos + 1 < max)
            ++pos;
        ++pos;
    }
    state.canContinue = true;
    return state;
}


// Reads "[label]: destination" with an optional title, any part of which may start on a following
// line. Nothing is stored until the whole definition has passed.
bool reference(State& state, int startLine, int, bool silent)
{
    const auto& src = state.src;
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int nextLine = startLine + 1;
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos) != '[')
        return false;
    int max = lineEnd(state, startLine);
    std::string rawLabel;
    int labelEnd = -1;
    int segmentStart = ++pos;
    while (pos < max) {
        if (rawLabel.size() + static_cast<std::size_t>(pos - segmentStart) > maxLabelLength * 2)
            return false;
        char ch = state.at(pos);
        // Label lengths are counted in UTF-16 by the parser.
        if (static_cast<unsigned char>(ch) >= 0x80)
            throw Unsure {};
        if (ch == '[')
            return false;
        if (ch == ']') {
            labelEnd = pos;
            break;
        }
        // Steps onto the escaped character, so "\]" doesn't close the label. If that character is
        // a line break, the check below still moves to the next line.
        if (ch == '\\')
            ch = state.at(++pos);
        if (ch == '\n' && pos < max) {
            int nextPos = nextLinePos(state, nextLine);
            if (nextPos < 0)
                return false;
            rawLabel += src.substr(segmentStart, max - segmentStart);
            pos = segmentStart = nextPos;
            max = lineEnd(state, nextLine++);
            continue;
        }
        ++pos;
    }
    if (labelEnd < 0 || state.at(labelEnd + 1) != ':')
        return false;
    rawLabel += src.substr(segmentStart, labelEnd - segmentStart);
    if (rawLabel.size() > maxLabelLength)
        return false;
    pos = labelEnd + 2;
    // Spaces, and line ends into the following lines of the paragraph.
    auto skipSpacesAcrossLines = [&] {
        while (pos < max) {
            char ch = state.at(pos);
            if (ch == '\n') {
                int nextPos = nextLinePos(state, nextLine);
                if (nextPos < 0)
                    break;
                pos = nextPos;
                max = lineEnd(state, nextLine++);
            } else if (isSpace(ch)) {
                ++pos;
            } else {
                break;
            }
        }
    };
    skipSpacesAcrossLines();
    auto found = parseLinkDestination(src, pos, max);
    if (!found.ok)
        return false;
    auto href = destinationOf(found.raw);
    if (!href.valid)
        return false;
    pos = found.pos;
    // The place to return to if what follows turns out not to be a title; nextLine and max must go
    // back together with pos.
    const int destEndPos = pos;
    const int destEndMax = max;
    const int destEndLineNo = nextLine;
    skipSpacesAcrossLines();
    const int titleStart = pos;
    Title title = linkTitle(src, pos, max, nullptr);
    while (title.canContinue) {
        int nextPos = nextLinePos(state, nextLine);
        if (nextPos < 0)
            break;
        pos = nextPos;
        max = lineEnd(state, nextLine++);
        title = linkTitle(src, pos, max, &title);
    }
    bool hasTitle = false;
    // A title counts only if something separates it from the destination.
    if (titleStart != destEndPos && title.ok) {
        // An empty title counts as none.
        hasTitle = title.pos - titleStart > 2 || title.canContinue;
        pos = title.pos;
    } else {
        pos = destEndPos;
        max = destEndMax;
        nextLine = destEndLineNo;
    }
    while (pos < max && isSpace(state.at(pos)))
        ++pos;
    // Text after the title makes the title invalid, but perhaps not the definition. With the title
    // and extra text on their own line, the definition ends at the destination and that line is
    // read as a new block; on the same line, the check below rejects everything.
    if (pos < max && state.at(pos) != '\n' && hasTitle) {
        pos = destEndPos;
        max = destEndMax;
        nextLine = destEndLineNo;
        while (pos < max && isSpace(state.at(pos)))
            ++pos;
    }
    if (pos < max && state.at(pos) != '\n')
        return false;
    auto label = normalizedLabel(rawLabel);
    if (label.empty())
        return false;
    if (silent)
        return true;
    // Created with the first definition, so it stays unset for a source without any.
    if (!state.scan.references)
        state.scan.references.emplace();
    // The first definition of a label wins; later ones are consumed but change nothing.
    state.scan.references->try_emplace(std::move(label), std::move(href));
    state.line = nextLine;
    return true;
}

// Throws in probes too, so a paragraph line that begins with "<" is enough to abandon the scan.
bool htmlBlock(State& state, int startLine, int, bool)
{
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    if (state.at(pos) != '<')
        return false;
    // Raw HTML blocks hide or show markdown by rules we leave to the renderer.
    throw Unsure {};
}

bool heading(State& state, int startLine, int, bool silent)
{
    int pos = state.bMarks[startLine] + state.tShift[startLine];
    int max = state.eMarks[startLine];
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    char ch = state.at(pos);
    if (ch != '#' || pos >= max)
        return false;
    int level = 1;
    ch = state.at(++pos);
    // Counts to 7 at most, which is enough to reject a run of seven or more.
    while (ch == '#' && pos < max && level <= 6) {
        ++level;
        ch = state.at(++pos);
    }
    if (level > 6 || (pos < max && !isSpace(ch)))
        return false;
    if (silent)
        return true;
    max = state.skipSpacesBack(max, pos);
    int tmp = state.skipCharsBack(max, '#', pos);
    // A closing run of "#" is dropped only after a blank: "# a ##" gives "a", but "# a##" keeps
    // its end.
    if (tmp > pos && isSpace(state.at(tmp - 1)))
        max = tmp;
    state.line = startLine + 1;
    state.scan.inlines.emplace_back(asciiTrimmed(pos < max ? state.src.substr(pos, max - pos) : std::string_view()));
    return true;
}

// Looks for a line of "=" or "-" below the text. If a blank line or another block comes first, it
// returns false and the paragraph rule reads the same lines again.
bool lheading(State& state, int startLine, int endLine, bool)
{
    if (state.sCount[startLine] - state.blkIndent >= 4)
        return false;
    auto oldParentType = state.parentType;
    state.parentType = Parent::paragraph;
    int level = 0;
    int nextLine = startLine + 1;
    for (; nextLine < endLine && !state.isEmpty(nextLine); ++nextLine) {
        if (state.sCount[nextLine] - state.blkIndent > 3)
            continue;
        // The underline test must come before terminates, since "---" is also an hr and would
        // otherwise end the text instead of making it a heading.
        if (state.sCount[nextLine] >= state.blkIndent) {
            int pos = state.bMarks[nextLine] + state.tShift[nextLine];
            const int max = state.eMarks[nextLine];
            if (pos < max) {
                char marker = state.at(pos);
                if (marker == '-' || marker == '=') {
                    pos = state.skipChars(pos, marker);
                    pos = state.skipSpaces(pos);
                    if (pos >= max) {
                        level = marker == '=' ? 1 : 2;
                        break;
                    }
                }
            }
        }
        if (state.sCount[nextLine] < 0)
            continue;
        if (terminates(paragraphEnders, state, nextLine, endLine))
            break;
    }
    if (!level) {
        state.parentType = oldParentType;
        return false;
    }
    // The lines stop before nextLine, which holds the underline and is skipped by the next
    // statement.
    state.scan.inlines.emplace_back(asciiTrimmed(state.getLines(startLine, nextLine, state.blkIndent, false)));
    state.line = nextLine + 1;
    state.parentType = oldParentType;
    return true;
}

// The fallback that accepts any line. It takes the following lines until a blank one or until a
// rule in paragraphEnders would start there.
bool paragraph(State& state, int startLine, int endLine, bool)
{
    auto oldParentType = state.parentType;
    int nextLine = startLine + 1;
    state.parentType = Parent::paragraph;
    for (; nextLine < endLine && !state.isEmpty(nextLine); ++nextLine) {
        if (state.sCount[nextLine] - state.blkIndent > 3)
            continue;
        // Unmarked lines of a quote, set to -1 by blockquote, always belong to the paragraph.
        if (state.sCount[nextLine] < 0)
            continue;
        if (terminates(paragraphEnders, state, nextLine, endLine))
            break;
    }
    state.scan.inlines.emplace_back(asciiTrimmed(state.getLines(startLine, nextLine, state.blkIndent, false)));
    state.line = nextLine;
    state.parentType = oldParentType;
    return true;
}

}

// Returns an empty scan for empty source. Unsure isn't caught here, so callers must be ready for
// it.
BlockScan scanBlocks(std::string_view source)
{
    BlockScan scan;
    if (source.empty())
        return scan;
    State state(source, scan);
    tokenize(state, 0, state.lineMax);
    return scan;
}

}
