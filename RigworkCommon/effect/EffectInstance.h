/*
 * Keeps the running state of one effect in a separate list for each kind of part, beside the
 * values those parts are fed from. A definition's parts wait in a pending list and move, once
 * activated, into the list of their kind, where an entry pairs the acquired resource with its own
 * EffectPartRunTimeData. The manager drives the order: construct and queue, initialize, update
 * with the frame's time step until isDone, then release lights, renderables and texts. Stop
 * requests only change the state; processStop is called from the manager's separate update step.
 */
#pragma once
// One playing copy of an effect definition: its own parameters and curves, its placement (a world
// position or a host), the parts it activates when their delays pass (particle systems, audio
// events, lights, camera shakes, renderables, texts, camera tracks, script events) and its stop
// states. The effect manager creates, initialises, advances and frees it.
//
// Threads: the manager's frame update (under its lock) and its post-render step on the main
// thread; an Effect handle writes into it directly only from the Synchronized and PreRend contexts.
#include "core/math/MathTypes.h"
#include "effect/EffectDefinition.h"
#include "effect/EffectHooks.h"
#include "effect/ParamValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// This and the next name appear here only inside shared_ptr types, so the header needs no full
// definition of them; code that touches the objects themselves does.
class AudioEvent;
struct EffectEventCallback;

// Code outside the class asks for a stop by writing one of the stopping values through setState.
// Any value other than NonInitialized written while the start request still waits in the queue
// makes the manager drop that request.
enum class EffectState : int32_t {
  NonInitialized = 0,
  Playing = 1,
  Stopping = 2,
  StoppingImmediately = 3,
  StoppingBreakSustain = 4,
};

// One part's own copy of its definition together with what changes while it runs. Activation takes
// it by rvalue, and the entry that keeps it then needs nothing from the pending list.
struct EffectPartRunTimeData {
  EffectPartDefinition m_effectPart;
  std::string sCurrentName;
  EffectPlacement worldTransform;
  Vec3 worldVelocity{0.0f};
  float fPartElapsed = 0.0f;
  // A new part starts at 0 while the instance's version counters start at 1, so the two differ
  // until the part has recorded the current version.
  uint32_t uSeenParamVersion = 0;
  uint32_t uSeenTransformVersion = 0;
  std::map<uint32_t, std::string> mapFadingSystems;
  int32_t iLightIndex = -1;
  Vec4 arrShaderValues[2] = {Vec4(0.0f), Vec4(0.0f)};
};

class EffectInstance {
public:
  // A ParticleEntry starts with this handle, so an entry that has no system yet can be told from
  // one that has.
  static constexpr uint32_t kNoParticleSystem = 0x0000FFFF;

  struct ParticleEntry {
    uint32_t uHandle = kNoParticleSystem;
    EffectPartRunTimeData data;
  };
  struct AudioEntry {
    // Shared ownership: the event lives at least as long as this entry holds it.
    std::shared_ptr<AudioEvent> pEvent;
    EffectPartRunTimeData data;
  };
  struct ObjectEntry { // renderables and texts: the sink's object
    // Raw pointer that may be null; the manager's search for tagged renderables skips such
    // entries.
    void* pObject = nullptr;
    EffectPartRunTimeData data;
    // A renderable's tag: XXH3-64 of the instance's text parameter "tag", 0 without one.
    uint64_t uTagHash = 0;
  };
  struct ShapeEntry { // the shape sink's shared renderables
    bool bVisualization = false;
    void* pShape = nullptr;
    void* pRefused = nullptr; // a visualisation's second renderable
    EffectPartRunTimeData data;
  };
  struct GarmentEntry { // the garment sink's mesh, its fit scale and centring offset
    void* pGarment = nullptr;
    float fFitScale = 1.0f;
    float fOffsetX = 0.0f, fOffsetZ = 0.0f;
    EffectPartRunTimeData data;
  };

  // Positioned.
  EffectInstance(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer, const ParamMap& parameters,
                 const Vec3& position, const Vec3& scale, const Vec3& velocity, const Quat& rotation,
                 float fStartTime, uint32_t uRemainingInstances,
                 const EffectDefinition* pDefinition = nullptr);
  // Hosted.
  EffectInstance(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer, const ParamMap& parameters,
                 uint8_t uHostType, int32_t iHostId, const std::string& sBone, const Vec3& offset,
                 const Quat& offsetRotation, const Vec3& scale, float fStartTime,
                 uint32_t uRemainingInstances, const EffectDefinition* pDefinition = nullptr);
  ~EffectInstance();
  // Entries hold raw object pointers and system handles, so a copied instance would name the same
  // resources a second time and both copies could release them.
  EffectInstance(const EffectInstance&) = delete;
  EffectInstance& operator=(const EffectInstance&) = delete;

  // The manager calls this when the start request leaves its queue and the state is still
  // NonInitialized. The first update follows in the same pass.
  void initialize(const EffectDefinition& definition);
  void setParameter(uint64_t uNameHash, const ParamValue& value);
  void update(float fDt);
  // Asked after each update. True makes the manager release lights, renderables and texts, give
  // the instance's slot back to the effect's limit and drop it from the live list.
  bool isDone() const;
  // The manager's destructor also calls this, after setting StoppingImmediately, because no
  // further frame will do it.
  void processStop();
  void releaseLights();
  void releaseRenderables();
  void releaseTexts();
  // True ends the manager's search through the live list, so it must be returned only for a handle
  // this instance owns. The same holds for releaseParticleSystem.
  bool updateParticlePlacement(uint32_t uHandle);
  bool releaseParticleSystem(uint32_t uHandle);

  // What an Effect writes into it.
  void setState(EffectState eState) { m_eState = eState; }
  void setTransform(const Vec3& position, const Quat& rotation, const Vec3& scale, const Vec3& velocity);
  void setOffset(const Vec3& position, const Quat& rotation);
  // The vector is shared, not copied: callbacks another owner adds to it later are visible here
  // too.
  void setEventCallbacks(std::shared_ptr<std::vector<EffectEventCallback>> pCallbacks) {
    m_pEventCallbacks = std::move(pCallbacks);
  }

  uint64_t getNameHash() const { return m_uNameHash; }
  uint32_t getId() const { return m_uId; }
  EffectState getState() const { return m_eState; }
  float getElapsed() const { return m_fElapsed; }
  const ParamMap& getParameters() const { return m_mapParameters; }
  uint32_t getParamVersion() const { return m_uParamVersion; }
  uint32_t getTransformVersion() const { return m_uTransformVersion; }
  const Vec3& getPosition() const { return m_position; }
  const Quat& getRotation() const { return m_rotation; }
  const Vec3& getVelocity() const { return m_velocity; }
  const Vec3& getScale() const { return m_scale; }
  uint16_t getWorldId() const { return m_uWorldId; }
  uint8_t getLayer() const { return m_uLayer; }
  uint8_t getHostType() const { return m_uHostType; }
  int32_t getHostId() const { return m_iHostId; }
  const std::string& getBoneName() const { return m_sBone; }
  const Vec3& getCameraPosition() const { return m_cameraPosition; }
  const Quat& getCameraRotation() const { return m_cameraRotation; }
  float getCameraFov() const { return m_fCameraFov; }
  bool hasActiveCamera() const { return m_bHasActiveCamera; }
  bool isVisible() const { return m_bVisible; }
  // The list getters return references, not copies. They hold only while the instance lives, and
  // activating or releasing parts can invalidate iterators into them.
  const std::vector<ParticleEntry>& getParticles() const { return m_vecParticles; }
  const std::vector<AudioEntry>& getAudio() const { return m_vecAudio; }
  const std::vector<EffectPartRunTimeData>& getLights() const { return m_vecLights; }
  // What one of the light parts above gives its light from the instance's values now.
  EffectLightDesc describeLight(const EffectPartRunTimeData& data) const;
  const std::vector<EffectPartRunTimeData>& getCameraShakes() const { return m_vecCameraShakes; }
  const std::vector<EffectPartRunTimeData>& getCameraTracks() const { return m_vecCameraTracks; }
  const std::vector<ObjectEntry>& getRenderables() const { return m_vecRenderables; }
  const std::vector<ObjectEntry>& getTexts() const { return m_vecTexts; }
  const std::vector<ShapeEntry>& getShapeRenderables() const { return m_vecShapes; }
  const std::vector<GarmentEntry>& getGarments() const { return m_vecGarments; }
  size_t getPendingPartCount() const { return m_vecPartsToActivate.size(); }

private:
  void presetCamera(const EffectDefinition& definition);
  void trackHost();
  // Const although it computes a placement: the result goes into the part passed in, and the
  // instance is only read.
  void computePartTransform(EffectPartRunTimeData& data) const;
  // Takes the part as an rvalue so that it can be moved on; the caller must not rely on the
  // argument's contents afterwards.
  bool activate(EffectPartRunTimeData&& data);
  uint32_t createParticleSystem(const std::string& sName, const EffectPartRunTimeData& data);
  void updateParticles(float fDt);
  void updateAudio(float fDt);
  void placeAudio(AudioEvent& event, const EffectPartRunTimeData& data, bool bOrientation) const;
  void updateLights(float fDt);
  void updateCameraShakes(float fDt);
  void updateRenderables(float fDt);
  bool activateShape(EffectPartRunTimeData&& data);
  bool activateGarment(EffectPartRunTimeData&& data);
  void updateShapes(float fDt);
  void updateGarments(float fDt);
  void updateTexts(float fDt);
  void updateCameraTracks(float fDt);
  void runScriptEvent(const EffectPartRunTimeData& data);
  float getFloat(const char* szName, float fDefault) const;

  uint64_t m_uNameHash = 0;
  uint32_t m_uId = 0;
  uint8_t m_uHostType = 0;
  // -1 stands for no host. The manager asserts when a host type other than None comes with this
  // id.
  int32_t m_iHostId = -1;
  std::string m_sBone;
  uint32_t m_uBoneHash = 0;
  float m_fElapsed = 0.0f;
  bool m_bStartedLate = false;
  EffectState m_eState = EffectState::NonInitialized;
  Vec3 m_position{0.0f};
  Vec3 m_velocity{0.0f};
  Vec3 m_scale{1.0f};
  // Quat takes w first, so this is the identity rotation.
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_offsetPosition{0.0f};
  Quat m_offsetRotation{1.0f, 0.0f, 0.0f, 0.0f};
  ParamMap m_mapParameters;
  Vec3 m_cameraPosition{0.0f};
  Quat m_cameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_fCameraFov = 60.0f;
  bool m_bHasActiveCamera = false;
  uint32_t m_uParamVersion = 1;
  uint32_t m_uTransformVersion = 1;
  uint16_t m_uWorldId = 0xFFFF;
  uint8_t m_uLayer = 0;
  bool m_bVisible = false;
  std::shared_ptr<std::vector<EffectEventCallback>> m_pEventCallbacks;
  std::map<uint64_t, TimeValue> m_mapCurves;
  std::vector<EffectPartDefinition> m_vecPartsToActivate;
  std::vector<ParticleEntry> m_vecParticles;
  std::vector<AudioEntry> m_vecAudio;
  std::vector<EffectPartRunTimeData> m_vecLights;
  std::vector<EffectPartRunTimeData> m_vecCameraShakes;
  std::vector<ObjectEntry> m_vecRenderables;
  std::vector<ShapeEntry> m_vecShapes;
  std::vector<GarmentEntry> m_vecGarments;
  std::vector<ObjectEntry> m_vecTexts;
  std::vector<EffectPartRunTimeData> m_vecCameraTracks;
};
