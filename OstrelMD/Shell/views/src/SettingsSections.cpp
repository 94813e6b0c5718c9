/*
 * Supplies the settings sections whose views come from other modules, through one maker function
 * keyed by slot. Each view is wrapped so that the caller meets a single interface: a widget to
 * place, and a shown call that refreshes it. A section owns its view, and the maker keeps only
 * references to the model and the settings, so both must outlive it.
 */
#include <Shell/SettingsSections.h>

#include <DocumentView/DeskSettingsView.h>
#include <DocumentView/GstKeySoundOutput.h>
#include <DocumentView/TypewriterSounds.h>
#include <HistoryViews/HistorySettingsModel.h>
#include <HistoryViews/HistorySettingsPane.h>
#include <LibraryBrowser/GitHubSettingsView.h>
#include <Projects/FolderGrantsPane.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>

namespace ostrel {

namespace {

template<class View>
class ViewSection final : public HostedSettingsSection {
public:
    explicit ViewSection(std::unique_ptr<View> view)
        : m_view(std::move(view))
    {
    }

    GtkWidget* widget() const override { return m_view->widget(); }
    void shown() override
    {
        // Decided at compile time: a view without a reload() compiles to an empty call. Renaming a
        // view's reload therefore stops its refresh with no error.
        if constexpr (requires(View& view) { view.reload(); })
            m_view->reload();
    }

private:
    std::unique_ptr<View> m_view;
};

class HistorySection final : public HostedSettingsSection {
public:
    HistorySection(HistoryRecorder& recorder, Settings& settings)
        : m_model(recorder, settings)
        , m_pane(m_model)
    {
    }

    GtkWidget* widget() const override { return m_pane.widget(); }
    // The space used is measured again each time the window comes forward.
    void shown() override { m_model.appear(); }

private:
    // Declared before the pane, which is built on it: the model is made first and destroyed last.
    HistorySettingsModel m_model;
    HistorySettingsPane m_pane;
};

// Works out View from the argument, so the cases below need not name it twice.
template<class View>
std::unique_ptr<HostedSettingsSection> section(std::unique_ptr<View> view)
{
    return std::make_unique<ViewSection<View>>(std::move(view));
}

}

SettingsSectionMaker applicationSettingsSections(AppModel& model, Settings& settings)
{
    return [&model, &settings](SettingsSlot slot) -> std::unique_ptr<HostedSettingsSection> {
        switch (slot) {
        case SettingsSlot::focus:
            return section(std::make_unique<FocusSettingsView>(settings));
        case SettingsSlot::writingDesk:
            return section(std::make_unique<WritingDeskSettingsView>(settings, TypewriterSounds::defaultFolder(),
                &GstKeySoundOutput::makeDesktop));
        case SettingsSlot::folderAccess:
            return section(std::make_unique<FolderGrantsPane>(model));
        case SettingsSlot::history:
            return std::make_unique<HistorySection>(model.history(), settings);
        case SettingsSlot::gitHubAccount:
            return section(std::make_unique<GitHubSettingsView>(model.github(), WorkerPool::shared()));
        }
        // Reached only by a slot with no case above, so callers have to accept null. Leaving out a
        // default label lets the compiler warn about such a slot.
        return nullptr;
    };
}

}
