/*
 * Starts a single mount monitor, and on a mount change rebuilds the folder watchers and reconciles
 * the whole library.
 */
#include "AppModelSync.h"

namespace ostrel {

void AppModel::watchVolumes()
{
    auto& state = sync();
    if (state.mounts)
        return;
    state.mounts = std::make_unique<MountMonitor>([this] { mountsChanged(); }, m_services.mountTable);
}

void AppModel::mountsChanged()
{
    stopWatchingFolders();
    watchFolders();
    reconcile(std::nullopt);
}

}
