#pragma once
// The preview character (kind 3): one character standing in the tile, drawn with the default
// character model, that also serves as a second camera for checking what a player there sees.
// Its two switches make the editor draw the character's view frustum and hand its view to the
// renderer as the culling view. The kind has exactly one character, whatever the id, and it is
// never saved in tiles or prefabs. Main (editor) thread only.
#include "PlotsmithCommon/EntityTypeI.h"

#include <memory>

class AnimatedMesh;
class SkinnedModel;

namespace plotsmith {

class CharacterEntityType : public EntityTypeI {
public:
  // The character's camera: 45 degrees wide, 2000 deep.
  static constexpr float kFieldOfView = 45.0f;
  static constexpr float kNearPlane = 0.1f;
  static constexpr float kFarPlane = 2000.0f;

  CharacterEntityType();
  ~CharacterEntityType() override;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Character; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Character; }
  // Places the character (shown) at the arguments' transform; false when one was placed already
  // (that one is moved there).
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t /*uId*/) const override { return m_bPlaced; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t /*uId*/) const override { return "Character"; }
  Transform getPivotWorldTransform(uint32_t uId) const override;
  // The character takes the position and rotation; it is always drawn at scale 0.25.
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;

  // Each frame: the mesh is posed and placed, and the character's camera drawn or handed to the
  // renderer as its switches say.
  void updateView();
  // The character's view: from its position along its turned +Z, world +Z up.
  Mat4 getViewMatrix() const;
  Mat4 getProjectionMatrix() const;

  bool isVisible() const;
  AnimatedMesh* getMesh() const { return m_pMesh.get(); }
  bool m_bDebugCulling = false;
  bool m_bVisualizeFrustum = false;

private:
  void loadMesh();
  void show();

  std::shared_ptr<AnimatedMesh> m_pMesh;
  std::unique_ptr<SkinnedModel> m_pModel;
  Transform m_transform;
  bool m_bPlaced = false;
  bool m_bMeshLoaded = false;
  bool m_bCullingHanded = false;
};

} // namespace plotsmith
