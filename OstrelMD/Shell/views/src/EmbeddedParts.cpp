/*
 * Supplies label and folder views to parts that know only callbacks or plain widgets. The list's
 * callbacks look the labels up again on each call, so they hold no label state of their own.
 */
#include <Shell/EmbeddedParts.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/LibraryListView.h>
#include <MovedAndMissing/PathLinkView.h>
#include <Projects/LabelChipsView.h>
#include <Projects/LabelOperations.h>

namespace ostrel::embeddedparts {

namespace {

// Without a pointer (a watched folder's file never opened) a document has no labels.
std::vector<ShownLabel> labelsOf(AppModel& model, const LibraryDocument& document)
{
    LabelOperations labels(model);
    auto pointer = labels.pointerID(document);
    return pointer ? labels.shownLabels(*pointer) : std::vector<ShownLabel> {};
}

}

void showLabelsIn(LibraryListView& list, AppModel& model)
{
    // The callbacks keep a reference to the model, which must outlive their use by the list.
    list.setLabelViews(
        [&model](const LibraryDocument& document, std::size_t limit) { return labelChips(labelsOf(model, document), limit); },
        [&model](const LibraryDocument& document) { return labelDots(labelsOf(model, document)); },
        [&model](const LibraryDocument& document) {
            // Each label's name, colour and kind: all a chip or a dot shows of it.
            std::string key;
            // Separators keep neighbouring fields apart: an untinted "Work" not from a file gives
            // Work, 1f, nothing, 1f, l, 1e. The literal before "f" is split because f would be
            // read as another hex digit.
            for (const auto& label : labelsOf(model, document))
                key += label.name + '\x1f' + label.tint.value_or("") + (label.fromFile ? "\x1f" "f\x1e" : "\x1f" "l\x1e");
            return key;
        });
}

EmbeddedView infoLabelsRow(AppModel& model, const Uuid& pointer, UndoManager* undoManager)
{
    auto row = std::make_shared<InfoLabelsRow>(model, pointer, undoManager);
    // The row travels with its widget, so whoever holds the view keeps the row object alive.
    return { row->widget(), row };
}

EmbeddedView missingFolderRow(AppModel& model, const Uuid& pointer, std::function<void(const std::filesystem::path&)> choose)
{
    auto row = std::make_shared<MissingFolderRowView>(pointer, model, std::move(choose));
    return { row->widget(), row };
}

}
