/*
 * Builds the collections locally and then sets each one on the model once. Ids are random, but
 * names, paths and the spread of labels follow from the index, so two runs have the same shape.
 */
#include <Projects/LargeLibrary.h>

namespace ostrel {

void fillLargeLibrary(AppModel& model, std::size_t documents, std::size_t labels)
{
    std::vector<LabelSummary> catalogue;
    for (std::size_t index = 0; index < labels; ++index)
        catalogue.push_back({ Uuid::random(), "Label " + std::to_string(index), "blue", std::nullopt });
    std::vector<RecentFile> recents;
    recents.reserve(documents);
    std::unordered_map<Uuid, std::set<Uuid>> assignments;
    std::unordered_map<Uuid, std::vector<std::string>> tags;
    for (std::size_t index = 0; index < documents; ++index) {
        RecentFile recent;
        recent.pointerID = Uuid::random();
        recent.displayName = "Document " + std::to_string(index) + ".md";
        recent.path = "/library/Document " + std::to_string(index) + ".md";
        // Without labels the remainders below would divide by zero.
        if (labels > 0) {
            // With 10 labels, document 2 gets labels 2 and 17 % 10 = 7. The set holds one id where
            // both formulas meet: with 9 labels, document 1 gets label 1 twice.
            assignments[recent.pointerID] = { catalogue[index % labels].id, catalogue[(index * 7 + 3) % labels].id };
            if (index % 10 == 0)
                tags[recent.pointerID] = { "LABEL " + std::to_string((index / 10) % labels), "unknown" };
        }
        recents.push_back(std::move(recent));
    }
    model.labels.set(std::move(catalogue));
    model.recents.set(std::move(recents));
    model.labelsByPointer.set(std::move(assignments));
    model.fileTags.set(std::move(tags));
}

}
