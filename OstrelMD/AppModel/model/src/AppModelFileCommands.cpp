/*
 * Brings the model's properties back in line with the store after a file command, then rescans
 * folders and reconciles the given pointers.
 */
#include <AppModel/AppModel.h>

#include "AppModelPrivate.h"

namespace ostrel {

void AppModel::refreshAfterFileCommand(std::optional<std::set<Uuid>> pointers)
{
    using appmodel::readOr;
    // Written even when unchanged, so that its write rule runs.
    paths.set(readOr([&] { return m_store->paths(); }, paths.get()));
    // Follows the paths, whose rule has emptied the children cache by now.
    reloadProjects();
    loadRecents();
    notices.set(readOr([&] { return m_store->notices(); }, std::vector<Notice> {}));
    folderNoticeCounts.set(
        readOr([&] { return m_store->noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
    rescanFolders();
    reconcile(std::move(pointers));
}

}
