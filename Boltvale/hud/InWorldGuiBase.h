#pragma once
// The base of windows that hang in the world (name tags): each frame while open it finds its
// anchor (over a character's head or one of its bones, at a shape or its bone, over a body, or at a
// world position), and whether, where on the screen and how opaque and large it shows from the
// camera; a window that asks for it is hidden while something stands between the camera and the
// anchor. Subclasses build the widgets and place them by the results. Always overlapped. Main
// thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "gui/GuiBase.h"

#include <cstdint>
#include <set>
#include <string>

class AnimatedMesh;
class Character;
class PhysicsBase;
class PhysicsProxy;
class Skeleton;
class btCollisionObject;
class btTransform;

enum InWorldHostKind : int32_t {
  InWorldHost_Character = 0,
  InWorldHost_ChildShape = 1,
  InWorldHost_WorldPosition = 2,
  InWorldHost_Body = 3,
};

class InWorldGuiBase : public GuiBase {
public:
  bool isActive() const override { return m_bActive; }
  bool isOverlapped() const override { return true; }
  void update(float fDt) override;

  void setHostCharacter(uint32_t uCharacterId, const std::string& sBone) override;
  void setHostChildShape(uint32_t uChildShapeId, const std::string& sBone) override;
  void setHostBody(uint32_t uBodyId, const Vec3& position, const Vec3& offset) override;
  void setWorldPosition(const Vec3& position, uint16_t uWorldId) override;
  void setMaxRenderDistance(float fDistance) override { m_fRenderDistance = fDistance; }
  // Asserts when the range is beyond the render distance, and keeps it.
  void setFadeRange(float fRange) override;
  void setRequireLineOfSight(bool bRequire) override { m_bRequireLineOfSight = bRequire; }

  // Whether the host object is still there (always for none or a world position).
  bool hostExists() const;

  // The placement of an anchor seen from a camera (its inverse view matrix gives the eye and the
  // backward axis), the player standing at `player`: whether it shows, and where, how opaque and
  // how large. Screen coordinates in pixels from the top left of a view of that size.
  struct Placement {
    bool bOnScreen = false;
    float fAlpha = 1.0f, fScale = 1.0f;
    int32_t iScreenX = 0, iScreenY = 0;
  };
  static bool place(const Vec3& anchor, const Vec3& player, const Mat4& view, const Mat4& projection,
                    float fViewWidth, float fViewHeight, float fRenderDistance, float fFadeRange,
                    Placement& out);

  // Whether nothing but the host stands between the eye and the anchor: a sphere of kSightRadius
  // swept through the world's drawn (interpolated) collision world, past the ignored objects (the
  // local character's). A hit on the host's own proxy still sees it; without a host (a world
  // position) any hit hides. An anchor at the eye is seen.
  static bool hasLineOfSight(PhysicsBase& physics, const Vec3& eye, const Vec3& anchor,
                             const std::set<const btCollisionObject*>& setIgnore, const PhysicsProxy* pHost);
  // A character's anchor: the bone's world position of its drawn model, when the model's skeleton
  // has that bone, else its own position, raised by the head height of its stance. Without a
  // model (not drawn) the position counts.
  static Vec3 characterAnchor(const Character& character, const AnimatedMesh* pMesh, uint32_t uBoneHash);
  // A shape's anchor from its world frame: at the bone of its drawn skeleton (quarter metres in the
  // shape's frame), when that has the bone, else at the shape's origin.
  static Vec3 shapeAnchor(const btTransform& shapeWorld, const Skeleton* pSkeleton, uint32_t uBoneHash);
  static constexpr float kSightRadius = 0.01f;

  bool isOnScreen() const { return m_bOnScreen; }
  bool isHidden() const { return m_bHidden; }
  float getAlpha() const { return m_fAlpha; }
  float getScale() const { return m_fScale; }
  int32_t getScreenX() const { return m_iScreenX; }
  int32_t getScreenY() const { return m_iScreenY; }
  int32_t getHostKind() const { return m_iHostKind; }
  int32_t getHostId() const { return m_iHostId; }
  uint32_t getBoneHash() const { return m_uBoneHash; }
  bool requiresLineOfSight() const { return m_bRequireLineOfSight; }
  float getRenderDistance() const { return m_fRenderDistance; }
  float getFadeRange() const { return m_fFadeRange; }

  // The height above a character's position its anchor takes: lower crouching or seated.
  static constexpr float kHeadHeight = 0.85f, kLowHeadHeight = 0.75f;

protected:
  bool m_bActive = false;
  bool m_bHidden = false;
  bool m_bOnScreen = false;
  float m_fScale = 1.0f;
  float m_fAlpha = 1.0f;
  int32_t m_iScreenX = 0, m_iScreenY = 0;

private:
  // pHost: the host's proxy a sight line may hit (null for a world position).
  void placeOnScreen(const Vec3& anchor, uint16_t uWorldId, const PhysicsProxy* pHost);

  int32_t m_iHostKind = InWorldHost_Character;
  int32_t m_iHostId = -1;
  uint32_t m_uBoneHash = 0;
  Vec3 m_localOffset{0.0f}, m_worldOffset{0.0f};
  Vec3 m_worldPosition{0.0f};
  uint16_t m_uWorldId = 0xFFFE;
  float m_fRenderDistance = 100.0f;
  float m_fFadeRange = 10.0f;
  bool m_bRequireLineOfSight = false;
};
