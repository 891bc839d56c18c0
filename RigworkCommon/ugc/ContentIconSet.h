#pragma once
// A content's item icon set: its "Gui/IconMap.xml" loaded as a GUI resource under a name of the
// content's own, its picture looked up in the content's own "Gui" folder. Main thread (the GUI
// toolkit is main-thread only).
#include <cstdint>
#include <string>

// Loads the icon set file as the resource sResourceName (replacing one of that name); the set's
// texture is taken below sContentKey + "/Gui/" unless it names a data key. False, logged, when the
// file cannot be read or its texture steps outside its root (a ".." step, an absolute path).
bool loadContentIconSet(const std::string& sIconSetFile, const std::string& sResourceName,
                        const std::string& sContentKey);
// A content's own icon set: key + "/Gui/IconMap.xml" as sResourceName, unless that resource is
// loaded already or the content has no such file.
void loadOwnIconSet(const std::string& sResourceName, const std::string& sContentKey);
// The icon set of one of the game's own data roots, by its item content flag (0x01 the game's,
// 0x02 the challenge's, 0x04 survival's data): "Gui/IconMap.xml", "Gui/IconMapChallenge.xml" or
// "Gui/IconMapSurvival.xml" of that root as "ItemIconsSet0", "ItemIconsSetChallenge0" or
// "ItemIconsSetSurvival0", unless that resource is loaded already or the root has no such file (a
// missing file is looked for once). False when no set of that flag is loaded afterwards.
bool loadBuiltInIconSet(uint32_t uContentFlag);
