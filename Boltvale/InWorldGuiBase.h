#pragma once
// The base of windows that hang in the world (name tags): each frame while open it finds its
// anchor (over a character's head, or at a world position), and whether, where on the screen and
// how opaque and large it shows from the camera. Subclasses build the widgets and place them by
// the results. Always overlapped. Main thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "gui/GuiBase.h"

#include <cstdint>
#include <string>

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

  bool isOnScreen() const { return m_bOnScreen; }
  bool isHidden() const { return m_bHidden; }
  float getAlpha() const { return m_fAlpha; }
  float getScale() const { return m_fScale; }
  int32_t getScreenX() const { return m_iScreenX; }
  int32_t getScreenY() const { return m_iScreenY; }
  int32_t getHostKind() const { return m_iHostKind; }
  int32_t getHostId() const { return m_iHostId; }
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
  void placeOnScreen(const Vec3& anchor, uint16_t uWorldId);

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
