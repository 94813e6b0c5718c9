/*
 * Decides which rows take a drag and carries out the drop. Both steps read the dragged value in
 * the same way and let a node payload win over files, so what was accepted while hovering is what
 * gets dropped. Projects and groups are passed on as a place in the tree, other nodes as the node
 * itself.
 */
#include "ProjectsSectionViewState.h"

#include <Projects/TreeDragPayload.h>

namespace ostrel {

using Entry = ProjectTreeEntry;

namespace {

// What a drop brings: the texts it offers (node payloads) and the files it holds.
struct DropContents {
    std::vector<std::string> texts;
    std::vector<AppModel::FileEntry> files;
};

DropContents contentsOf(const GValue* value)
{
    DropContents contents;
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        auto* list = static_cast<GSList*>(g_value_get_boxed(value));
        for (GSList* each = list; each; each = each->next) {
            g_autofree char* path = g_file_get_path(G_FILE(each->data));
            // A file without a local path gives null here and is left out.
            if (path)
                contents.files.push_back({ path, std::nullopt });
        }
    } else if (G_VALUE_HOLDS_STRING(value) && g_value_get_string(value)) {
        std::string text = g_value_get_string(value);
        // The text is kept whole as a possible node payload and also read as a URI list; accepts
        // and drop look for a node first.
        contents.texts.push_back(text);
        // Text from a file manager lists file URIs.
        g_auto(GStrv) uris = g_uri_list_extract_uris(text.c_str());
        for (char** uri = uris; uri && *uri; ++uri) {
            g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
            if (path)
                contents.files.push_back({ path, std::nullopt });
        }
    }
    return contents;
}

}

bool ProjectsSectionView::State::accepts(const Entry& entry, const GValue* value)
{
    if (entry.kind != Entry::Kind::project && entry.kind != Entry::Kind::node)
        return false;
    // The value has not loaded yet, so the row is allowed for now and asked again on the drop.
    if (!value)
        return true;
    auto contents = contentsOf(value);
    auto node = TreeDragPayload::firstNode(contents.texts);
    // Without a node, one usable file is enough.
    if (!node)
        return !contents.files.empty();
    if (entry.kind == Entry::Kind::project)
        return section.acceptsNode(*node, TreePlace { entry.project.id, std::nullopt });
    if (entry.node.kind == TreeNode::Kind::group)
        return section.acceptsNode(*node, TreePlace { entry.node.projectID, entry.node.id });
    return section.acceptsNode(*node, entry.node);
}

void ProjectsSectionView::State::drop(const Entry& entry, const GValue* value)
{
    auto contents = contentsOf(value);
    auto node = TreeDragPayload::firstNode(contents.texts);
    if (entry.kind == Entry::Kind::project) {
        TreePlace place { entry.project.id, std::nullopt };
        node ? section.dropNode(*node, place) : section.dropFiles(contents.files, place);
        return;
    }
    if (entry.kind != Entry::Kind::node)
        return;
    if (entry.node.kind == TreeNode::Kind::group) {
        TreePlace place { entry.node.projectID, entry.node.id };
        node ? section.dropNode(*node, place) : section.dropFiles(contents.files, place);
        return;
    }
    // Reached for files and watched folders.
    node ? section.dropNode(*node, entry.node) : section.dropFiles(contents.files, entry.node);
}

}
