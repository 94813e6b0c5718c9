#pragma once

#include <PlatformKit/Uuid.h>

#include <set>

namespace ostrel {

// A request for the New Label sheet: a fresh identity and the documents the new label goes on.
struct NewLabelRequest {
    Uuid id;
    std::set<Uuid> pointers;

    friend bool operator==(const NewLabelRequest&, const NewLabelRequest&) = default;
};

}
