#pragma once

#include <LibraryBrowser/LibrarySidebarModel.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// A pending new project with the documents to put in it: the sidebar's request, so one request
// serves every prompt.
using NewProjectRequest = LibrarySidebarModel::NewProjectRequest;

// The "New Project" prompt's state: shown exactly while a request is held; a new request
// proposes its name; either button ends the request.
class NewProjectPromptState {
public:
    static constexpr const char* title = "New Project";
    static constexpr const char* message = "A project organises files without moving them.";

    using Create = std::function<void(const std::string& name, const NewProjectRequest& request)>;

    explicit NewProjectPromptState(Create create)
        : m_create(std::move(create))
    {
    }

    const std::optional<NewProjectRequest>& request() const { return m_request; }
    // A changed request proposes its suggested name; the same request again changes nothing.
    void setRequest(std::optional<NewProjectRequest> request);

    std::string name;
    std::string trimmedName() const;
    bool canCreate() const { return !trimmedName().empty(); }

    // Create: hands the trimmed name and the request to the owner (when the name is not blank)
    // and ends the request.
    void create();
    void cancel() { m_request.reset(); }

private:
    std::optional<NewProjectRequest> m_request;
    Create m_create;
};

}
