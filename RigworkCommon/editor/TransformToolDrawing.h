#pragma once
// The transform tool's gizmo as the editor view shows it: the visible mode's handles drawn as
// world-space lines in the debug drawer, X red, Y green, Z blue, the hovered or dragged handle
// yellow, and the two lines of a ring drag. Main thread, once a frame.
class TransformTool;

// Nothing without the renderer's debug drawer or with no mode shown.
void drawTransformGizmo(const TransformTool& tool, int iMode);
