#pragma once
// What effects, particles and audio need of the layers above them (worlds, hosts, content, physics,
// render systems, scripts). The program fills the hooks at start-up (registerLayerHooks) and clears
// them at shutdown; a hook left empty means the service is not there, and every caller copes with
// that. Read on the main thread, the audio task and the logic task; written only while none of them
// runs.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The world the client shows. bHolder: a world manager exists (outside play there is none);
// bWorld: it shows a world, whose id is uId.
struct ShownWorld {
  bool bHolder = false;
  bool bWorld = false;
  uint16_t uId = 0xFFFF;
};

// Where the effect and particle files of one content item lie.
struct EffectContent {
  std::string sName;                          // the "name" of its description
  std::string sEffectSetList;                 // empty when it has none
  std::vector<std::string> vecEffectSetFiles; // a mod's own effect set files
  std::string sParticleFolder;                // ends in "/Particles/"; empty when it has none
};
struct EffectContentSources {
  bool bActive = false;     // a content item (a custom game) is the current one
  bool bCustomGame = false; // the current one is a custom game
  uint32_t uBaseGameContent = 0;
  EffectContent active;
  std::vector<EffectContent> vecInstalled; // in install order, when none is current
};

// Where an effect's host is: its world placement, velocity and world.
struct HostPlacement {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 velocity{0.0f};
  uint16_t uWorldId = 0xFFFF;
};

// A light as an effect part hands it on: kind 2 point, 3 spot, 4 ambient (the part kinds).
struct EffectLightDesc {
  Vec3 position{0.0f};
  Vec3 direction{0.0f};
  Vec3 colour{1.0f};
  float fRadius = 1.0f;
  float fInnerAngle = 0.78539819f;
  float fOuterAngle = 0.78539819f;
  float fRange = 4.0f;
  float fIntensity = 1.0f;
  float fMaxIntensity = 0.0f;
  uint32_t uFalloffMode = 0;
  uint32_t uShadowMode = 0;
  float fExtra = 0.0f;
  float fAmbientMaxIntensity = 0.0f;
  float fAmbientRangeScale = 1.5f;
  float fAmbientIntensityScale = 0.5f;
  float fAmbientPosScale = 0.25f;
  bool bAdditive = false;
  bool bAmbient = true;
};

// A world-space placement of a drawn effect part.
struct EffectPlacement {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

// The render systems' side of drawn effect parts (lights, renderables, shapes, customisation
// items, texts). Each object the sink makes is its own; the effect part releases it through the
// sink. Main thread.
class EffectPartSink {
public:
  virtual ~EffectPartSink() = default;
  // Lights: an index, or -1 when none could be made.
  virtual int32_t createLight(uint32_t uKind, const EffectLightDesc& desc) = 0;
  virtual void updateLight(uint32_t uKind, int32_t iIndex, const EffectLightDesc& desc) = 0;
  virtual void removeLight(uint32_t uKind, int32_t iIndex) = 0;
  // Renderables of effect material (category 4); null when the description does not load.
  virtual void* createRenderable(const std::string& sName, uint8_t uLayer, bool bMarker) = 0;
  virtual void updateRenderable(void* pRenderable, const EffectPlacement& placement, bool bVisible,
                                const Vec4& shader0, const Vec4& shader1) = 0;
  virtual void releaseRenderable(void* pRenderable) = 0;
  // Texts.
  virtual void* createText(uint8_t uLayer) = 0;
  struct TextState {
    std::string sContent, sFont, sMaterial;
    int32_t iFontSize = 0;
    bool bVisible = true;
    uint32_t uColour = 0, uSecondColour = 0;
    EffectPlacement placement;
  };
  virtual void updateText(void* pText, const TextState& state) = 0;
  virtual void releaseText(void* pText) = 0;
};

class ParticleDrawDevice;

struct EffectHooks {
  std::function<ShownWorld()> shownWorld;
  std::function<EffectContentSources()> effectContent;
  // An effect's host (kind 1 interactable, 2 character, 3 harvestable, by id); false when not found.
  std::function<bool(uint8_t uHostType, int32_t iHostId, HostPlacement& out)> hostPlacement;
  // A bone of the host, relative to it (its position already scaled to the world's units); false
  // when the host shows no such bone.
  std::function<bool(uint8_t uHostType, int32_t iHostId, uint32_t uBoneHash, Vec3& position, Quat& rotation)>
      hostBone;
  // The local player's character: where the listener of distance checks stands; false without one.
  std::function<bool(Vec3& out)> listenerPosition;
  // The outdoor lighting value scripts set (effect time windows).
  std::function<float()> outdoorLighting;
  // Shakes the local player's camera (position, strength, radius).
  std::function<void(const Vec3& position, float fStrength, float fRadius)> cameraShake;
  // The default field of view: 45 + 5 times the setting's step.
  std::function<float()> defaultFov;
  // Queues a callback by name on a script instance with serialised arguments and an object reference.
  std::function<void(uint32_t uScriptInstance, const std::string& sCallback,
                     const std::vector<uint8_t>& vecBytes, int32_t iRef0, int32_t iRef1)>
      pushScriptCallback;
  std::function<void(int32_t iReference)> releaseScriptReference;
  std::shared_ptr<EffectPartSink> pPartSink;
  // Particles: the GPU side the scenes draw their billboards through (the renderer's), or null
  // while there is no graphics device.
  std::function<ParticleDrawDevice*()> particleDevice;
  // Particles: the closest hit along range from a point in a world's tick ray-cast world.
  std::function<bool(uint16_t uWorldId, const Vec3& from, const Vec3& range, Vec3& hitPoint, Vec3& hitNormal)>
      rayTest;
  // The vertices (positions and normals) of a mesh file, for emission meshes; false when it does not load.
  std::function<bool(const std::string& sPath, std::vector<Vec3>& vecPositions,
                     std::vector<Vec3>& vecNormals)>
      meshVertices;
  // The replacement the resource upgrade map holds for a data path, or the path itself.
  std::function<std::string(const std::string& sPath)> upgradedPath;
};

void setEffectHooks(const EffectHooks& hooks);
const EffectHooks& getEffectHooks();
// The shown world through the hook; no holder when it is empty.
ShownWorld getShownWorld();
