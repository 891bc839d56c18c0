#pragma once
// The value lists of the editor's edit boxes and data views: an entry whose text is the separator
// splits the list into groups and is never a value. The gizmo's ring texture lives here too.
#include <string>
#include <vector>

// The separator entry of value lists (spelled as the lists spell it).
extern const std::string g_sListSeparator;
// The texture of the transform gizmo's rotation rings.
extern const std::string g_sGizmoRingTexture;

// The value after (bForward) or before iCurrent, stepping over separators and wrapping around at
// the ends, as Shift-stepping in an edit box does. A current index outside the list starts from
// before the first (forward) or after the last entry; -1 when the list holds no value.
int stepListValue(const std::vector<std::string>& vecValues, int iCurrent, bool bForward);
