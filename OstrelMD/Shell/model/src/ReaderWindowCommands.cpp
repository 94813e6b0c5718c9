#include <Shell/ReaderWindowController.h>

#include <Focus/FocusedAction.h>

#include <Shell/OpenItem.h>

namespace ostrel {

// The document commands and the values the window publishes for the menus while a document is
// selected. Each command stores a fresh token, so two equal commands in a row both reach the
// pane.

void ReaderWindowController::reload()
{
    if (selectedDocument())
        m_reloadToken.set(m_reloadToken.get() + 1);
}

void ReaderWindowController::exportDocument(std::optional<ExportFormat> format)
{
    if (selectedDocument())
        m_exportCommand.set(ExportCommand { Uuid::random(), format });
}

void ReaderWindowController::showVersionHistory()
{
    if (selectedDocument())
        m_historyCommand.set(Uuid::random());
}

void ReaderWindowController::nameCurrentVersion()
{
    if (selectedDocument())
        m_nameVersionCommand.set(Uuid::random());
}

void ReaderWindowController::fileCommand(FileCommandRequest::Kind kind)
{
    auto pointer = selectedDocument();
    if (!pointer)
        return;
    // GitHub documents have no file to act on.
    if (m_ports.model.remoteFiles.get().contains(*pointer))
        return;
    auto path = m_ports.model.paths.get().find(*pointer);
    if (path == m_ports.model.paths.get().end())
        return;
    m_fileRequest.set(FileCommandRequest::forDocument(std::move(kind), *pointer, path->second));
}

void ReaderWindowController::publishDocumentCommands()
{
    auto& values = focusedValues();
    auto document = selectedDocument();
    if (!document) {
        for (auto key : { FocusedKey::reloadDocument, FocusedKey::exportDocument, FocusedKey::versionHistory,
                 FocusedKey::nameCurrentVersion, FocusedKey::documentFileCommand, FocusedKey::readerSession })
            values.withdraw(key);
        m_publishedDocument.reset();
        return;
    }
    if (m_readerFind)
        values.publish(FocusedKey::readerSession, *m_readerFind);
    else
        values.withdraw(FocusedKey::readerSession);
    // Actions cannot be compared: publish them once per document so menus are not told of
    // changes that are none.
    if (m_publishedDocument == document)
        return;
    m_publishedDocument = document;
    values.publish<FocusedCallback>(FocusedKey::reloadDocument, [this] { reload(); });
    values.publish<std::function<void(std::optional<ExportFormat>)>>(FocusedKey::exportDocument,
        [this](std::optional<ExportFormat> format) { exportDocument(format); });
    values.publish<FocusedCallback>(FocusedKey::versionHistory, [this] { showVersionHistory(); });
    values.publish<FocusedCallback>(FocusedKey::nameCurrentVersion, [this] { nameCurrentVersion(); });
    // The pointer as it was when published: a later selection does not redirect a queued command.
    values.publish<std::function<void(FileCommandRequest::Kind)>>(FocusedKey::documentFileCommand,
        [this, pointer = *document](FileCommandRequest::Kind kind) {
            if (selectedDocument() == pointer)
                fileCommand(std::move(kind));
        });
}

void ReaderWindowController::publishHistory()
{
    auto steps = m_steps.get();
    focusedValues().publish(FocusedKey::history,
        HistoryCommand { steps.back, steps.forward, [this](NavigationStep direction) { stepHistory(direction); } });
}

// Back and Forward.

void ReaderWindowController::recordVisit(const std::optional<Uuid>& selection)
{
    if (!m_history.visit(selection))
        return;
    if (m_reveal.get())
        m_reveal.set(std::nullopt);
    updateSteps();
}

void ReaderWindowController::updateSteps()
{
    m_steps.set(HistorySteps { m_history.canGoBack(), m_history.canGoForward() });
}

void ReaderWindowController::stepHistory(NavigationStep direction)
{
    auto leaving = selectedDocument();
    auto step = direction == NavigationStep::back ? NavigationHistory::Step::back : NavigationHistory::Step::forward;
    auto target = m_history.step(step, [this](const Uuid& id) { return canNavigate(id); });
    if (!target) {
        updateSteps();
        return;
    }
    if (m_queries.scope(*target))
        m_reveal.set(leaving);
    else
        m_reveal.set(std::nullopt);
    updateSteps();
    documentID().set(*target);
}

// Opening.

bool ReaderWindowController::open(const std::vector<std::string>& uris)
{
    auto items = classifyOpenItems(uris);
    return m_opening.open(items);
}

void ReaderWindowController::handleOpenURL(const std::vector<std::string>& uris)
{
    auto items = classifyOpenItems(uris);
    m_opening.handleOpenURL(items);
}

}
