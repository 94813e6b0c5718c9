#pragma once

#include <Projects/TintChoice.h>

#include <AppModel/AppModel.h>
#include <AppModel/NewLabelRequest.h>

#include <string>

namespace ostrel {

class UndoManager;

// What the New Label sheet asks: a name and one of eight colours. Refuses a blank name or one
// already used.
class NewLabelForm {
public:
    static constexpr const char* takenMessage = "A label with this name already exists.";

    NewLabelForm(AppModel& model, NewLabelRequest request)
        : m_model(model)
        , m_request(std::move(request))
    {
    }

    const NewLabelRequest& request() const { return m_request; }
    std::string name;
    TintChoice tint = TintChoice::blue;

    // Create is enabled (and Return creates) only then.
    bool canCreate() const;
    // Only for a name that is not blank but is taken.
    bool showsTakenMessage() const;
    // Makes the label and puts it on the request's documents ("New Label"). The sheet closes
    // afterwards whether or not the store took it.
    void create(UndoManager* undoManager) const;

private:
    AppModel& m_model;
    NewLabelRequest m_request;
};

}
