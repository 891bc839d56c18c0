#pragma once
// The visual half of the static terrain assets: per asset uuid its renderable (with its default
// colours and name) and slope flags, read from the asset set lists of the world's game mode. The
// world layout editor also loads kinematic and harvestable sets into it. The render terrain of a
// world owns one and places instances of its assets in visible cells.
//
// Threads: filled on the render terrain's thread right after construction; instances change on
// the render side only.
#include "renderer/AssetRendering.h"

#include <string>

namespace Json {
class Value;
}

namespace terrain {

class StaticAssetRendering : public AssetRendering {
public:
  // Visible: its instances stand in the culling groups of the render state manager (when there is
  // one) as they are placed.
  explicit StaticAssetRendering(bool bVisible = false) : AssetRendering(bVisible) {}
  ~StaticAssetRendering() override;

  void loadAssetSetList(const std::string& sPath);
  void loadAssetSet(const std::string& sPath);
  // Kinematic (bKinematic) or harvestable set lists and sets; a list entry whose path leaves the
  // directory of its own data-path key is ignored.
  void loadSetList(const std::string& sPath, bool bKinematic);
  void loadSet(const std::string& sPath, bool bKinematic);
};

} // namespace terrain
