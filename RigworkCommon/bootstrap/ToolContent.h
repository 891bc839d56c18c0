#pragma once
// What the tile and world editor programs set up alike beyond the bootstrap: the GUI folders that
// let their windows show tile pictures, the user-content folders with the workshop manager, an
// installed content named on the command line, and the release of every held key and button when
// the window's focus changes. Main thread only.
#include "MyGuiCommon/CommonGuiAdditions.h"

#include <memory>
#include <string>
#include <vector>

class SteamWorkshopManager;
class UgcBase;
class UgcManager;

// The common GUI folders, then the tile folders (the shipped ones and the player's own).
class TileGuiAdditions : public CommonGuiAdditions {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override;
};

namespace tool_content {

// Registers the content folders in the game's order, names the player's own folders and starts the
// workshop manager over the user folder's "Workshop"; the manager stays with the caller.
std::shared_ptr<SteamWorkshopManager> startContent(UgcManager& contents);

// The installed content whose local id is the text; null for a text that is no uuid (36
// characters, '-' at 8, 13, 18 and 23) or the id of no installed content.
std::shared_ptr<UgcBase> findContent(const UgcManager& contents, const std::string& sLocalId);

// The window lost or gained the focus: keys and buttons held across the change would otherwise stay
// down for good, in the input manager and in the GUI.
void releaseHeldInput();

} // namespace tool_content
