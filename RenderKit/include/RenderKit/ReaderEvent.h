#pragma once

#include <RenderKit/ReaderAnchor.h>
#include <RenderKit/RenderedHeading.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel {

// What the reader page reports to the owner of a reader controller.
struct ReaderEvent {
    struct Rendered {
        int sequence = 0;
        friend bool operator==(const Rendered&, const Rendered&) = default;
    };
    // The presentation of this sequence shows its start; a long document goes on rendering.
    struct FirstScreen {
        int sequence = 0;
        friend bool operator==(const FirstScreen&, const FirstScreen&) = default;
    };
    // The reading place of the document the page shows (its identity), told only once the page
    // stands at that document's own place: never while it is taken to it.
    struct Anchor {
        ReaderAnchor anchor;
        std::optional<std::string> document;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    struct DiagramsSettled {
        int sequence = 0;
        int count = 0;
        double milliseconds = 0;
        friend bool operator==(const DiagramsSettled&, const DiagramsSettled&) = default;
    };
    // The page's outline, shared: the same list is told again after every render that kept it,
    // so a long document's tens of thousands of headings are neither copied nor compared for it.
    struct Outline {
        Outline() = default;
        Outline(std::vector<RenderedHeading> list)
            : shared(std::make_shared<const std::vector<RenderedHeading>>(std::move(list)))
        {
        }
        Outline(std::shared_ptr<const std::vector<RenderedHeading>> list)
            : shared(std::move(list))
        {
        }

        const std::vector<RenderedHeading>& headings() const
        {
            static const std::vector<RenderedHeading> none;
            return shared ? *shared : none;
        }

        std::shared_ptr<const std::vector<RenderedHeading>> shared;
        friend bool operator==(const Outline& one, const Outline& other) { return one.headings() == other.headings(); }
    };
    struct Link {
        std::string target;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Chrome {
        bool hidden = false;
        friend bool operator==(const Chrome&, const Chrome&) = default;
    };
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Escape {
        friend bool operator==(const Escape&, const Escape&) = default;
    };
    struct LocalImagesBlocked {
        friend bool operator==(const LocalImagesBlocked&, const LocalImagesBlocked&) = default;
    };
    // The page was loaded again and again and never became ready: nothing more is tried until
    // the owner asks (ReaderController::retryPage).
    struct PageFailed {
        friend bool operator==(const PageFailed&, const PageFailed&) = default;
    };

    using Value = std::variant<Rendered, Anchor, DiagramsSettled, Outline, Link, Chrome, Ready, Escape,
        LocalImagesBlocked, FirstScreen, PageFailed>;
    Value value;

    friend bool operator==(const ReaderEvent&, const ReaderEvent&) = default;
};

}
