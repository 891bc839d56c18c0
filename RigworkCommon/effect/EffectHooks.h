#pragma once
// What effects, particles and audio need of the layers above them (worlds, hosts, content, physics,
// render systems, scripts). The program fills the hooks at start-up (registerLayerHooks) and clears
// them at shutdown; a hook left empty means the service is not there, and every caller copes with
// that. Read on the main thread, the audio task and the logic task; written only while none of them
// runs.
#include "core/Uuid.h"
#include "core/math/Aabb.h"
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
  // The world boxes of a renderable's instances, each its meshes' boxes moved by the instance's
  // transform; a renderable without a finite box adds none.
  virtual void appendRenderableWorldBoxes(void* /*pRenderable*/, std::vector<Aabb>& /*vecOut*/) const {}
  // Shows or hides a renderable until its effect's next update sets it again.
  virtual void setRenderableVisible(void* /*pRenderable*/, bool /*bVisible*/) {}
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

// The side of effect parts that show a shape of the shape database: the effect part renderables
// manager's shared renderables (one per shape, layer and variant: 0 the shape itself, 1 and 2 a
// placement visualisation that is valid or refused), each drawing this frame's instances. Filled by
// the shape layer; the manager it reaches may be missing. Main thread.
class EffectShapeSink {
public:
  virtual ~EffectShapeSink() = default;
  // Whether the part renderables manager exists.
  virtual bool hasManager() const = 0;
  // The shared renderable of the shape for the layer and variant; null when the shape gives none.
  virtual void* getShape(const Uuid& shapeUuid, uint8_t uLayer, uint32_t uVariant) = 0;
  // A block's size in cells, kept by the shared renderable.
  virtual void setBlockSize(void* pShape, const int32_t (&arrSize)[3]) = 0;
  // The colour the shared renderable holds (0xRRGGBBAA).
  virtual uint32_t getColour(const void* pShape) const = 0;
  // One instance drawn this frame at the placement, in the colour (0xRRGGBBAA).
  virtual void addInstance(void* pShape, const EffectPlacement& placement, uint32_t uColour) = 0;
  // Empties every shared renderable's instances of the frame before the effects add theirs.
  virtual void beginFrame() = 0;
};

// The side of effect parts that show a garment of the customisation catalogue: a mesh of the
// garment posed for previews, listed in the effect's layer. Filled by the layer that draws
// characters; the catalogue it reaches may be missing. Main thread.
class EffectGarmentSink {
public:
  virtual ~EffectGarmentSink() = default;
  // Whether the customisation manager exists.
  virtual bool hasManager() const = 0;
  // The garment's framing bounds in its preview: horizontal, then vertical.
  struct Bounds {
    float fMinX = 0.0f, fMaxX = 0.0f, fMinY = 0.0f, fMaxY = 0.0f;
  };
  // The garment's mesh in the layer, its bounds filled; null when the catalogue has no such
  // garment or no mesh could be made.
  virtual void* createGarment(const Uuid& garmentUuid, uint8_t uLayer, Bounds& bounds) = 0;
  // Placed and shown (or hidden); pScissor, when given, is the (left, top, right, bottom)
  // rectangle its drawing is clipped to from now on.
  virtual void updateGarment(void* pGarment, const EffectPlacement& placement, bool bVisible,
                             const uint32_t* pScissor) = 0;
  virtual void releaseGarment(void* pGarment) = 0;
};

class ParticleDrawDevice;
struct ParticleRenderable;

// A mesh of its own that mesh particles are drawn as: the mesh file, its textures (each empty when
// none or when its file is not there), the material of the particle category and the frame grid.
struct ParticleMeshDesc {
  std::string sMesh, sDiffuse, sNormalMap, sAsgMap, sAoMap;
  std::string sMaterialName;
  int32_t iTileRows = 1, iTileColumns = 1;
};

// The render systems' side of mesh particles: the drawable of a ParticleRenderable (a renderable
// file, a mesh with its textures, or a shape of the shape database) kept in the scene's renderable
// list, and the frame's instances handed to it. Each create fills pDrawable, fRadius and (a shape)
// uKind, uVariant; false when nothing can be drawn. Main thread.
class ParticleMeshSink {
public:
  virtual ~ParticleMeshSink() = default;
  virtual bool createRenderableFile(const std::string& sPath, uint8_t uScene, ParticleRenderable& out) = 0;
  virtual bool createMesh(const ParticleMeshDesc& desc, uint8_t uScene, ParticleRenderable& out) = 0;
  virtual bool createShape(const Uuid& shapeUuid, uint8_t uScene, ParticleRenderable& out) = 0;
  // The frame grid (rows, columns) of the last of the drawable's parts whose material animates its
  // texture frames; false when none does.
  virtual bool readUvFrames(const ParticleRenderable& renderable, int32_t& iRows, int32_t& iColumns) = 0;
  // What renderable.vecInstances and vecInstanceBytes hold is what the drawable shows from now on.
  virtual void setInstances(ParticleRenderable& renderable) = 0;
  // Out of its scene and freed.
  virtual void release(ParticleRenderable& renderable) = 0;
};

// A visual debris body a debris particle is born with.
struct ParticleDebrisSpawn {
  uint16_t uWorldId = 0;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 size{1.0f};
  Vec3 velocity{0.0f};
  Vec3 angularVelocity{0.0f};
  uint16_t uTile = 0;
  uint32_t uColor = 0xFFFFFFFF; // 0xRRGGBBAA
  float fLifetime = 0.0f;
  float fLifetimeKeep = 1.0f;
};

// What a debris particle writes into its body's drawn record every step, and the body's position
// it reads back.
struct ParticleDebrisLink {
  uint32_t uColor = 0xFFFFFFFF;
  uint16_t uTile = 0;
  uint32_t uPoseWeights01 = 0;
  uint16_t uPoseWeight2 = 0;
  Vec3 size{1.0f};
  Vec3 position{0.0f}; // read back
};

// The physics world's debris bodies as the world particle scene uses them; a hook left empty means
// there is no debris manager.
struct ParticleDebrisHooks {
  // The debris kind of a shape at a size in grid cells; -1 for the nil uuid or a shape that cannot
  // be debris.
  std::function<int64_t(const Uuid& shapeUuid, const int32_t (&arrSize)[3])> registerShapeDebris;
  // The debris kind of a renderable file with a collision mesh (may be empty) and a mass; -1 when
  // the renderable does not load.
  std::function<int64_t(const std::string& sRenderable, const std::string& sCollisionMesh, float fMass)>
      registerRenderableDebris;
  // The frame grid of the kind's renderable, as ParticleMeshSink::readUvFrames.
  std::function<bool(int64_t iKind, int32_t& iRows, int32_t& iColumns)> debrisUvFrames;
  // A new body of a kind; its handle, or -1 for a kind out of range.
  std::function<int64_t(int64_t iKind, const ParticleDebrisSpawn& spawn)> spawnVisualDebris;
  // Writes the link into the body's record and reads its position back; false when the body is gone.
  std::function<bool(uint64_t uHandle, ParticleDebrisLink& link)> syncVisualDebris;
};

// What a mesh particle showing a shape strikes with: the numeric id of the shape's physics material
// and its mass at a size in grid cells; false for a shape the shape database does not know.
using ParticleShapeImpact =
    std::function<bool(const Uuid& shapeUuid, const int32_t (&arrSize)[3], float& fMaterial, float& fMass)>;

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
  // Shape and garment parts (none: their managers are not there).
  std::shared_ptr<EffectShapeSink> pShapeSink;
  std::shared_ptr<EffectGarmentSink> pGarmentSink;
  // The screen's height in pixels (2D parts are offset in units of 9 over it); 720 when empty.
  std::function<int32_t()> screenHeight;
  // Particles: the GPU side the scenes draw their billboards through (the renderer's), or null
  // while there is no graphics device.
  std::function<ParticleDrawDevice*()> particleDevice;
  // Particles: the drawables of mesh particles (the renderer's), or null.
  std::shared_ptr<ParticleMeshSink> pParticleMeshes;
  // Particles: the debris bodies of debris particles (the world scene only).
  ParticleDebrisHooks debris;
  // Particles: the material and mass of the shape a colliding mesh particle shows.
  ParticleShapeImpact shapeImpact;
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
