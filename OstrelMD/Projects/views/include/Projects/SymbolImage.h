#pragma once

#include <Projects/TintChoice.h>

#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/ProjectSummary.h>

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace ostrel {

// The image of a symbol name, drawn from the application's icon images in the text colour.
GtkWidget* symbolImage(const std::string& symbol);
// The symbol a project or label shows (its own, its name's suggestion, or the fallback).
GtkWidget* projectIcon(const ProjectSummary& project);
GtkWidget* labelIcon(const LabelSummary& label);

// Makes the symbol images and the tint style classes available on the default display; once.
void installSymbolsAndTints();

// Style classes of a tint: text colour, filled chip, outlined chip. A stored tint that names no
// choice draws in the secondary colour.
std::string tintColourClass(const std::optional<std::string>& tint);
std::string tintFillClass(const std::optional<std::string>& tint);
std::string tintStrokeClass(const std::optional<std::string>& tint);

}
