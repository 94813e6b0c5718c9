#pragma once

#include <AppModel/AppModel.h>

#include <cstddef>

namespace ostrel {

// Fills the model's label state in memory with `documents` recent documents and `labels`
// labels: each document carries two labels by assignment and every tenth one also names a
// label (in other letter case) and an unknown tag in its front matter. For tests and benchmarks
// of the label queries; the store is not touched.
void fillLargeLibrary(AppModel& model, std::size_t documents, std::size_t labels);

}
