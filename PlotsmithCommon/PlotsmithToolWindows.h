#pragma once
// Hooks the tool and library windows into the interface shell: their controllers are made on the
// shell's layout windows at every GUI build, described at every interface refresh, shown with
// their tool, and the New, Open and Share pop-ups open them. Main thread; registered once by the
// core, before the shell's first build.

namespace plotsmith {

class Plotsmith;
class PlotsmithInterface;

void registerToolWindows(PlotsmithInterface& shell, Plotsmith& core);

} // namespace plotsmith
