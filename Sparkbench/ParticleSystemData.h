#pragma once
// The particle system document of the particle editor: one system record with a tree of emitters
// (at most 32 roots, each with at most 8 sub-emitters, nested at most 4 levels below a root) and,
// per emitter, an ordered list of effects. The document is always the image of one particle system
// file: it is read from JSON, written to JSON, and every structural edit writes it, changes the
// JSON and reads the whole document back. Emitters and effects carry guids that are unique while
// the document is open and renumbered from 0 by every read. Main thread only.
#include "Sparkbench/ParticleValueForms.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Emitter limits applied while reading (the excess is left out with a warning).
inline constexpr size_t kMaxRootEmitters = 32;
inline constexpr size_t kMaxSubEmitters = 8;
inline constexpr int32_t kMaxSubEmitterDepth = 4;
inline constexpr size_t kMaxEffects = 16;

// The names of the enumerated settings, ordered by name.
namespace ParticleEnums {
extern const EnumNameTable kParticleKind;    // "particle": billboard, mesh, debris
extern const EnumNameTable kQualityLevel;    // "min_quality": low, medium, high
extern const EnumNameTable kBillboardType;   // "billboard_type"
extern const EnumNameTable kMeshType;        // "mesh_type"
extern const EnumNameTable kBillboardOrigin; // "billboard_origin"
extern const EnumNameTable kSceneBlend;      // "scene_blend"
extern const EnumNameTable kStartColorMode;  // "start_color"
extern const EnumNameTable kSubEmitTrigger;  // "sub_emit"
extern const EnumNameTable kEmissionMode;    // "emission_mode"
extern const EnumNameTable kEmitterShape;    // "type"
extern const EnumNameTable kCollisionMode;   // "collision"
extern const EnumNameTable kDirectionType;   // "direction_type"
extern const EnumNameTable kTextureAnimationMode;
extern const EnumNameTable kTextureSheetLayout;
extern const EnumNameTable kScaleAxis;
extern const EnumNameTable kEffectAxis;
} // namespace ParticleEnums

// One per-particle modifier of an emitter. Each kind owns its settings, knows their defaults, reads
// them from and writes them to its JSON object and has one process-wide clipboard.
class SparkbenchEffect {
public:
  virtual ~SparkbenchEffect() = default;
  // The kind's own members from the effect's object (null or not an object: every default).
  virtual void readJson(const Json::Value& object) = 0;
  // A new object with the kind's own members (name, guid and toggle are the emitter writer's).
  virtual Json::Value writeJson() = 0;
  // The kind's clipboard into this effect's own members (nothing when the clipboard is empty).
  virtual void pasteSettings() = 0;
  virtual void copySettings() = 0;
  virtual bool canPasteSettings() = 0;

  std::vector<GradientNode> gradient; // the colour effect's
  std::vector<GraphNode> graph;       // normalised to 0..1 over the kind's value range
  std::string name;                   // the kind name
  int32_t guid = 0;
  bool toggle = true; // the effect's section in the effect panel is open
  // The file's "enabled": a disabled effect plays nothing in the game or the preview; it is kept
  // and written back as it was.
  bool enabled = true;
};

// A new effect of the kind with that exact name, every field zero; null for another name.
std::unique_ptr<SparkbenchEffect> createEffect(std::string_view kindName);

struct EmitterData {
  EmitterData() = default;
  ~EmitterData();
  EmitterData(EmitterData&&) noexcept;
  EmitterData& operator=(EmitterData&&) noexcept;
  EmitterData(const EmitterData&) = delete;
  EmitterData& operator=(const EmitterData&) = delete;

  int32_t guid = 0;
  bool hidden = false;
  bool isSubEmitter = false;
  std::string name = "no name";
  std::string category;
  Color editorColor;
  bool renderableParameter = false;
  bool colorParameter = false;
  bool scaleParameter = false;
  float colorFraction = 0.0f;
  int32_t particleKind = 0;
  int32_t minQuality = 0;
  int32_t billboardType = 0;
  int32_t meshType = 0;
  Vec2 defaultParticleSize{1.0f, 1.0f};
  Vec3 meshSize{1.0f, 1.0f, 1.0f};
  float zOffset = 0.0f;
  int32_t softParticlesBias = 512;
  float sortOffset = 0.0f;
  int32_t billboardOrigin = 0;
  int32_t sceneBlend = 1;
  int32_t startColorMode = 0;
  std::vector<GradientNode> gradient;
  Color color;
  std::string diffuse;
  int32_t tileRows = 1, tileColumns = 1;
  std::string mesh;
  std::string renderable;
  std::string collisionMesh;
  std::string shapeUuid;
  Vec3i shapeSize{1, 1, 1};
  std::string meshDiffuse;
  std::string normalMap;
  std::string asgMap;
  std::string aoMap;
  int32_t material = -1; // index into the material name list
  float glowStrength = 1.0f;
  RangeValue glowExposure{1.0f, 0.0f};
  float normalRange = 1.0f;
  float mass = 1.0f;
  bool alpha = false;
  bool shadows = false;
  bool normal = false;
  bool glow = false;
  int32_t maxParticles = 100;
  float emissionRate = 10.0f; // particles a second; a file may give a fraction
  RangeValue timeToLive{1.0f, 0.0f};
  bool keepLocal = true;
  bool inheritVelocity = false;
  int32_t subEmit = 0;
  int32_t emissionMode = 0;
  float duration = 1.0f;
  float delay = 0.0f;
  float repeatDelay = 0.0f;
  float spawnChance = 1.0f;
  int32_t shape = 0;
  bool surface = false;
  Vec3 boxSize{1.0f, 1.0f, 1.0f};
  float radius = 1.0f;
  float circleAngle = 0.0f;
  float sphereRadius = 1.0f;
  float coneRadius = 1.0f;
  float coneAngle = 25.0f;
  float cylinderRadiusStart = 1.0f;
  float cylinderRadiusEnd = 1.0f;
  float cylinderHeight = 1.0f;
  std::string emissionMesh;
  Vec3 emissionMeshScale{1.0f, 1.0f, 1.0f};
  float randomSpawnRadius = 0.0f;
  Vec3 position{0.0f};
  Vec3 shapeRotation{0.0f}; // Euler angles, degrees
  int32_t collision = 0;
  RangeValue bounce{0.5f, 0.0f};
  float lifetimeLoss = 0.0f;
  RangeValue velocity{1.0f, 0.0f};
  RangeValue angle;
  RangeValue friction;
  Vec3 forceVector{0.0f};
  int32_t directionType = 0;
  Vec3 direction{0.0f, 0.0f, 1.0f};
  RangeValue wind;
  RangeValue width{1.0f, 0.0f};
  RangeValue height{1.0f, 0.0f};
  RangeValue depth{1.0f, 0.0f};
  RangeValue rotation;
  RangeValue rotationSpeed;
  Vec3 rotationAxis{0.0f, 0.0f, 1.0f};
  std::vector<EmitterData> subEmitters;
  std::vector<std::unique_ptr<SparkbenchEffect>> effects; // owned, in writing and applying order
};

struct SystemData {
  SystemData();
  int32_t minQuality = 1;
  float scale = 0.0f;
  float scaleVelocity = 0.0f;
  float scaleTime = 0.0f;
  std::vector<EmitterData> emitters;
  uint64_t serial = 0; // a new value for every system made in this process
};

// What the document asks of the application that holds it; empty members are skipped.
struct ParticleDocumentHooks {
  // After every successful read (the interface rebuilds from the new records).
  std::function<void()> onSystemRead;
  // After an emitter was pasted (the document changed outside a panel edit).
  std::function<void()> onPasted;
  // The material names "material_name" indexes (the application's list).
  std::function<const std::vector<std::string>&()> materialNames;
};
void setParticleDocumentHooks(ParticleDocumentHooks hooks);
const ParticleDocumentHooks& getParticleDocumentHooks();

// The first emitter of the list, or of its sub-emitters depth first, with the guid; null for none.
EmitterData* findEmitterByGuid(std::vector<EmitterData>& emitters, int32_t iGuid);
// True when the emitter holds an effect of that kind name (false for no emitter).
bool hasEffectNamed(const EmitterData* pEmitter, std::string_view kindName);

class ParticleSystemData {
public:
  ParticleSystemData();
  ~ParticleSystemData();
  ParticleSystemData(const ParticleSystemData&) = delete;
  ParticleSystemData& operator=(const ParticleSystemData&) = delete;

  SystemData* getSystem() { return m_pSystem.get(); }
  const SystemData* getSystem() const { return m_pSystem.get(); }

  // The document as the JSON value of its file.
  Json::Value writeJson();
  Json::Value writeEmitterJson(EmitterData& emitter);
  // The file's text: compact one-line JSON ending with a line feed.
  std::string writeFileText();
  // Replaces the system from the value (also when it fails: the document then holds the empty or
  // partly read system); false with the error text set when the value has no usable system.
  bool readJson(const Json::Value& root, std::string& sError);
  EmitterData readEmitterJson(const Json::Value& object, bool bSubEmitter, int32_t iDepth);
  // Parses the file's text and reads it; sPath names the file in every line about its values. Text
  // that is not JSON is refused with the parser's message and leaves the document as it was.
  bool readFileText(const std::string& sText, const std::string& sPath, std::string& sError);

  int32_t takeGuid() { return m_iGuidCounter++; }
  int32_t getGuidCounter() const { return m_iGuidCounter; }
  static std::unique_ptr<SystemData> createSystem();

  // Structural edits. Each writes the document, changes the JSON and reads it back; an edit whose
  // read back fails restores the document as it was. The creating ones give the guid the new item
  // has in the document read back.
  void loadNew();
  // A new emitter's object: the editor's starting values (a key the file leaves out means the
  // game's value instead, which starts no useful emitter).
  Json::Value newEmitterJson(bool bSubEmitter);
  bool newRootEmitter(int32_t& iOutGuid);
  bool newSubEmitter(int32_t iParentGuid, int32_t& iOutGuid);
  bool newEffect(int32_t iEmitterGuid, const std::string& sTypeName, int32_t& iOutGuid);
  bool duplicateEmitter(int32_t iGuid, int32_t& iOutGuid);
  void copyEmitter(int32_t iGuid);
  void pasteEmitter(int32_t& iOutGuid);
  // Exchange with the nearest earlier (later) sibling of the same category; false when the emitter
  // is not found or is first (last) of its list.
  bool moveEmitterUp(int32_t iGuid);
  bool moveEmitterDown(int32_t iGuid);

private:
  // Reads the edited JSON; on failure logs the error and reads the document as it was before.
  bool readEdited(const Json::Value& edited, const Json::Value& before, const char* szFailure);

  std::unique_ptr<SystemData> m_pSystem;
  int32_t m_iGuidCounter = 0;
};

// The process-wide copied emitter (null until an emitter is copied).
Json::Value& emitterClipboard();
