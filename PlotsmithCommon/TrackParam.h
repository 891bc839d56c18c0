#pragma once
// A node's dynamic-data track: a value of the "Track" data template, kept as a tree for the
// properties panel's data view and as JSON for the stored form (rebuilt from the tree only when
// its content hash changed), and drawn in the 3D view at its node. Main (editor) thread; a save's cell task
// serialises it from one task only, which refreshes only this parameter's JSON cache.
#include "PlotsmithCommon/EntityParams.h"

#include <json/value.h>

#include <cstdint>
#include <memory>

namespace DynamicData {
class Document;
}

namespace plotsmith {

class DynamicDataDisplay;

struct TrackParam : IParam {
  // Content hash of the tree when it was last turned into JSON.
  mutable uint64_t m_uValueHash = 0;
  mutable Json::Value m_jsonTrack{Json::objectValue};
  // The tree, bound to the "Track" template; null until loaded (and without that template).
  std::unique_ptr<DynamicData::Document> m_pValue;
  // The tree as last loaded: the data view's reference for what was edited.
  std::unique_ptr<DynamicData::Document> m_pLoadedValue;
  // The track drawn in the 3D view at the owner node; null only for a parameter built by hand.
  std::unique_ptr<DynamicDataDisplay> m_pDisplay;

  TrackParam();
  ~TrackParam() override;

  void drawProperties(WidgetLayout& layout, const Entity& owner) override;
  // Keeps the display at its owner node and redraws it when the track or the selection changed.
  void update(float fDt) override;
  std::shared_ptr<IParam> clone() const override;
  void serialize(BitStream& stream, bool bOnlyExistingTargets) const override;
  bool deserialize(BitStream& stream) override;

  // Rebuilds the tree and its loaded copy from the JSON; nothing without a "Track" template.
  void reloadFromJson();
};

} // namespace plotsmith
