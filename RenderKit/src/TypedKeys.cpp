/*
 * Records typed input as a list of keys and turns such a list into JSON for the page. The adders
 * extend m_keys, take hands the list over and leaves the record empty, and append replays a list
 * into a record. m_bytes is the cost of what is held, one for each byte of text and one for each
 * other key; an addition that would carry it past limit is dropped whole.
 */
#include <RenderKit/TypedKeys.h>

#include <cmath>
#include <utility>

namespace ostrel {

namespace {

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isValidUTF8(std::string_view text)
{
    // Validated by the JSON library's own reading of it: the page input is JSON.
    try {
        (void)nlohmann::json(std::string(text)).dump();
        // dump throws on malformed UTF-8 under its default error handler, so getting here means
        // the text is valid.
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}

void TypedKeys::addText(std::string_view utf8)
{
    if (utf8.empty() || m_bytes + utf8.size() > limit || !isValidUTF8(utf8))
        return;
    m_bytes += utf8.size();
    // Consecutive text grows a single key, so addBackspace finds the last character in the last
    // key.
    if (!m_keys.empty() && m_keys.back().kind == Key::Kind::text) {
        m_keys.back().text += utf8;
        return;
    }
    m_keys.push_back({ Key::Kind::text, std::string(utf8) });
}

void TypedKeys::addKey(Key::Kind kind)
{
    if (m_bytes + 1 > limit)
        return;
    ++m_bytes;
    m_keys.push_back({ kind, {} });
}

void TypedKeys::addEnter() { addKey(Key::Kind::enter); }
void TypedKeys::addToStart() { addKey(Key::Kind::toStart); }
void TypedKeys::addToEnd() { addKey(Key::Kind::toEnd); }

void TypedKeys::addPress(double x, double y)
{
    // JSON has no form for NaN or infinity, so a press at such a position is dropped.
    if (!std::isfinite(x) || !std::isfinite(y) || m_bytes + 1 > limit)
        return;
    ++m_bytes;
    m_keys.push_back({ Key::Kind::press, {}, x, y });
}

bool TypedKeys::movesCaret(const Key& key) const
{
    return key.kind == Key::Kind::toStart || key.kind == Key::Kind::toEnd || key.kind == Key::Kind::press;
}

void TypedKeys::addBackspace()
{
    // After a caret move, it takes back what stands before the caret's new place in the editor.
    if (m_keys.empty() || m_keys.back().kind == Key::Kind::backspace || movesCaret(m_keys.back())) {
        addKey(Key::Kind::backspace);
        return;
    }
    auto& last = m_keys.back();
    // An enter still held here is simply undone and gives back the one byte it cost.
    if (last.kind == Key::Kind::enter) {
        --m_bytes;
        m_keys.pop_back();
        return;
    }
    // One character back: its lead byte and the continuation bytes after it.
    std::size_t cut = last.text.size();
    // In "né", bytes 6E C3 A9, cut goes from 3 to 2 past A9 and then to 1 past C3; m_bytes falls
    // by 2 and "n" remains.
    while (cut > 0 && isContinuation(last.text[cut - 1]))
        --cut;
    if (cut > 0)
        --cut;
    m_bytes -= last.text.size() - cut;
    last.text.resize(cut);
    // An emptied text key must not stay, or the next backspace would find nothing in it to take.
    if (last.text.empty())
        m_keys.pop_back();
}

std::vector<TypedKeys::Key> TypedKeys::take()
{
    m_bytes = 0;
    return std::exchange(m_keys, {});
}

void TypedKeys::append(const std::vector<Key>& keys)
{
    // Going through the adders keeps the limit and the merging of text, and a leading backspace
    // can take back what the record already holds.
    for (const auto& key : keys) {
        switch (key.kind) {
        case Key::Kind::text:
            addText(key.text);
            break;
        case Key::Kind::enter:
            addEnter();
            break;
        case Key::Kind::backspace:
            addBackspace();
            break;
        case Key::Kind::toStart:
            addToStart();
            break;
        case Key::Kind::toEnd:
            addToEnd();
            break;
        case Key::Kind::press:
            addPress(key.x, key.y);
            break;
        }
    }
}

nlohmann::json TypedKeys::pageInput(const std::vector<Key>& keys)
{
    // The order of the keys is kept: text "ab" and an enter give [{"text":"ab"},{"key":"Enter"}].
    auto input = nlohmann::json::array();
    for (const auto& key : keys) {
        switch (key.kind) {
        case Key::Kind::text:
            input.push_back({ { "text", key.text } });
            break;
        case Key::Kind::enter:
            input.push_back({ { "key", "Enter" } });
            break;
        case Key::Kind::backspace:
            input.push_back({ { "key", "Backspace" } });
            break;
        case Key::Kind::toStart:
            input.push_back({ { "key", "TextStart" } });
            break;
        case Key::Kind::toEnd:
            input.push_back({ { "key", "TextEnd" } });
            break;
        case Key::Kind::press:
            input.push_back({ { "press", { { "x", key.x }, { "y", key.y } } } });
            break;
        }
    }
    return input;
}

}
