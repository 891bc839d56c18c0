/*
 * Steps through a value list one value at a time and holds the two shared editor strings.
 */
#include "MyGuiCommon/EditorListValues.h"

const std::string g_sListSeparator = "#seperator#";
const std::string g_sGizmoRingTexture = "$GAME_DATA/Gui/Editor/ed_gizmo_ring.png";

int stepListValue(const std::vector<std::string>& vecValues, int iCurrent, bool bForward) {
  const int iCount = int(vecValues.size());
  if (iCount == 0) return -1;
  int i = (iCurrent >= 0 && iCurrent < iCount) ? iCurrent : (bForward ? -1 : iCount);
  // The current entry is tried last, so a sole value returns itself.
  for (int iStep = 0; iStep < iCount; ++iStep) {
    i = bForward ? (i + 1) % iCount : (i - 1 + iCount) % iCount;
    if (vecValues[size_t(i)] != g_sListSeparator) return i;
  }
  return -1;
}
