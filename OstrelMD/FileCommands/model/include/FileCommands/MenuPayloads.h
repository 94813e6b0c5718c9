#pragma once

#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The focus mode of the focused document: whether it is on, and how to switch it.
struct FocusModeCommand {
    bool isOn = false;
    std::function<void()> toggle;
};

// The Add to Project submenu for one document.
struct AddToProjectMenu {
    struct Project {
        Uuid id;
        std::string name;
        // The project's own symbol as stored; the menu shows it, or what stands in for it.
        std::optional<std::string> icon;
        friend bool operator==(const Project&, const Project&) = default;
    };

    Uuid pointer;
    // In the order of the application's project list.
    std::vector<Project> projects;
    std::function<void(const Uuid& project)> add;
    std::function<void()> newProject;

    // The actions are not compared.
    friend bool operator==(const AddToProjectMenu& left, const AddToProjectMenu& right)
    {
        return left.pointer == right.pointer && left.projects == right.projects;
    }
};

}
