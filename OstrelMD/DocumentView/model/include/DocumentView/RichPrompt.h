#pragma once

#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// A request for the address of a link or image to insert in the rich-text editor. Every request
// is new: two requests of the same kind differ by `id`.
struct RichPrompt {
    enum class Kind { link, image };

    Uuid id = Uuid::random();
    Kind kind = Kind::link;

    friend bool operator==(const RichPrompt&, const RichPrompt&) = default;
};

// The small alert that asks for that address: its texts, its two fields and its buttons.
// The owner raises a request through `prompt`; any button ends it. Main thread only.
class RichPromptModel {
public:
    using Insert = std::function<void(RichPrompt::Kind, const std::string& address, const std::string& text)>;

    // `insert` is called once per confirmed request with a non-empty address.
    explicit RichPromptModel(Insert insert);
    RichPromptModel(const RichPromptModel&) = delete;
    RichPromptModel& operator=(const RichPromptModel&) = delete;

    // The request being answered; none while no alert is shown. A different request clears
    // both fields.
    Observable<std::optional<RichPrompt>>& prompt() { return m_prompt; }
    Observable<std::string>& address() { return m_address; }
    Observable<std::string>& text() { return m_text; }

    bool isPresented() const { return m_prompt.get().has_value(); }
    // "Insert Image" for an image request, "Insert Link" otherwise (none included).
    std::string title() const;
    std::string addressPlaceholder() const;
    std::string textPlaceholder() const;
    std::string message() const;

    // Calls `insert` with the kind, the address without surrounding white space and the text as
    // typed, unless the address is blank; the alert closes either way.
    void confirm();
    void cancel();

private:
    bool isImage() const;

    Insert m_insert;
    Observable<std::optional<RichPrompt>> m_prompt { std::nullopt };
    Observable<std::string> m_address { std::string() };
    Observable<std::string> m_text { std::string() };
    Subscription m_promptChanges;
};

}
