#pragma once
// The scripted part.
#include "core/io/BitStream.h"
#include "core/math/Vec3.h"
#include "interactable/ChestController.h"
#include "interactable/ControllerBase.h"
#include "interactable/GyroComponent.h"
#include "interactable/SeatComponent.h"
#include "interactable/SteeringComponent.h"
#include "script/LuaScriptClasses.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BlobData;
class BlobDataKey;
class Character;
class Joint;

// The controller of a scripted part: its script instance, the class record the script's class
// filled, the part's script data and the creation parameters handed to the instance.
class ScriptController : public ControllerBase {
public:
  static constexpr int32_t kControllerType = ControllerType_Script;
  explicit ScriptController(uint32_t uId) : ControllerBase(uId, kControllerType) {}

  // Loads the class into the record, takes its connection limits, type masks and colours, and
  // queues the creation of the instance in the world of the part's body.
  void startScript(const std::string& sScriptPath, const std::string& sClassName);

  // -2 while no instance exists.
  int32_t m_iScriptRef = -2;
  // The table the script made public (a registry reference); -2 while there is none.
  int32_t m_iPublicDataScriptRef = -2;
  ShapeScriptClass m_scriptClassValues;
  Json::Value m_jsonFeatureData; // null when the part's script feature data has none
  BitStream m_paramsStream;      // one serialised Lua value, empty when none was given
  // Children and joints together (the parents' limit is the base's); both come from the class.
  uint32_t m_uMaxChildCount = kMaxLinks;
  // Until a class says otherwise the part links with every type.
  uint32_t m_uConnectionTypeIn = ConnectionType::All;
  uint32_t m_uConnectionTypeOut = ConnectionType::All;
  uint32_t m_uColorNormal = 0xFFFFFFFFu; // RGBA, red in the low byte
  uint32_t m_uColorHighlight = 0xFFFFFFFFu;

  uint32_t getConnectionTypeIn() const override { return m_uConnectionTypeIn; }
  uint32_t getConnectionTypeOut() const override { return m_uConnectionTypeOut; }
  uint32_t getColorNormal() const override { return m_uColorNormal; }
  uint32_t getColorHighlight() const override { return m_uColorHighlight; }
  bool isActive() const override { return m_bActive; }
  float getPower() const override { return m_fPower; }

  // Host: what the script sets during a tick waits until the end of the tick, so every child
  // reads one value for a whole tick. A changed active state marks the part changed; a changed
  // power only when the part's output carries power (others never send it).
  void setActive(bool bActive);
  void setPower(float fPower);
  // The steering's and gyro's hand-over at the end of a tick.
  void handOverComponents();
  void postTick() override;

  // --- the instance's callbacks ---
  // Each is raised only when the class defines it. Queries run the callback at once and take its
  // answer (the default when the script gives none of the right type or cannot run); events are
  // queued for the script manager's next update. Server callbacks run only on the host.
  bool canErase() const override;
  bool canEraseOnServer() const override;
  bool canCarry() const override;
  bool canInteract(const std::shared_ptr<Character>& pCharacter) const override;
  bool takesSettingsFromPlayers() const override { return isUseAllowed(); }
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  bool onInteractRelease(const std::shared_ptr<Character>& pCharacter) override;
  bool canTinker(const std::shared_ptr<Character>& pCharacter) const override;
  bool onTinker(const std::shared_ptr<Character>& pCharacter) override;
  bool onTinkerRelease(const std::shared_ptr<Character>& pCharacter) override;
  bool canInteractThroughJoint(const std::shared_ptr<Character>& pCharacter) const override;
  bool onInteractThroughJoint(const std::shared_ptr<Character>& pCharacter,
                              const std::shared_ptr<Joint>& pJoint) override;
  bool onAction(uint32_t uAction) override;
  bool onActionRelease(uint32_t uAction) override;
  void onProjectile(const LuaProjectileHitArgs& hit) override;
  void onExplosion(const Vec3& centre, int32_t iLevel) override;
  void onMelee(const LuaMeleeArgs& hit) override;
  void onCollision(const LuaCollisionArgs& hit) override;
  void onUnload() override;
  // Releases the public table and the instance (at once); on the host a destroyed part also takes
  // its script's stored data with it.
  void onDestroy() override;
  int32_t getAvailableParentConnectionCount(uint32_t uType) const override;
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override;

  // Replicated state of the part: what children and clients see, and what the script set during
  // the tick that runs.
  bool m_bActive = false;
  float m_fPower = 0.0f;
  bool m_bPendingActive = false;
  float m_fPendingPower = 0.0f;
  // Containers the script gave the part, by index (container ids).
  std::map<uint8_t, uint32_t> m_mapContainers;
  // The "containers" of the part's blueprint object, kept by readJson until setupContainers.
  Json::Value m_jsonPendingContainers;
  // The stored data ("data") of the part's blueprint object, checked by readJson and kept until
  // setupContainers: a blueprint that never enters the world leaves nothing in the store.
  std::shared_ptr<BlobData> m_pPendingStorage;
  // Host, when the creation manager registers the part (before its script starts): the kept
  // stored data goes to the store, and the kept blueprint containers are made, each with its
  // "slots" (10), "stackSize" (65535), "filters" and items ("container") and entered under its
  // "id" (its low byte; the first container of an index wins). A malformed element is refused
  // alone with a logged error and makes no container. False when nothing was kept.
  bool setupContainers();
  // The items the kept containers would be made with (the malformed ones make none).
  std::vector<BlueprintItem> pendingItems() const;
  // "containers": the part's containers by index (null without any).
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  void writeJson(Json::Value& object) const override;
  // Host: the containers go with the part.
  void setWantsDestroy() override;
  // What the stored form carries (0x2 a seat record, 0x4 a steering record; bit 0x1 while the part
  // has no steering). Saves written before the flags existed carry 0.
  uint16_t m_uScriptCreateControllerFlags = 1;
  uint16_t m_uScriptCreateControllerFlagsFromDatabase = 0;

  int32_t getContainerId() const override;
  // Host: enters the container under the index (the part is marked changed either way); false
  // when the index already has one.
  bool addContainer(int32_t iContainerId, uint8_t uIndex);
  // Host: a new container of the container manager (no filters) under a free index; its id, or -1
  // when the index is taken or no container could be made (nothing is left behind then).
  int32_t createContainer(uint8_t uIndex, uint16_t uSize, uint16_t uStackSize);
  // Host: the index leaves the part (the container stays with the container manager); false when
  // the part had none there.
  bool removeContainer(uint8_t uIndex);
  // The id of the container under the index; -1 when none.
  int32_t getContainer(uint8_t uIndex) const;
  // The items of every container in index order, slot by slot, collected into the target (inside
  // the caller's transaction, as it has them so far); the part's containers stay as they are.
  uint32_t moveContainerItemsTo(int32_t iTargetContainerId) override;

  // --- what its script shows (pushed to the part's renderable while m_bVisualsChanged is set) ---
  // The class's pose weight count, at most kMaxPoseWeights.
  static constexpr uint32_t kMaxPoseWeights = 3;
  static constexpr uint16_t kNoUvFrame = 0xFFFF;
  uint32_t getPoseWeightCount() const override;
  float getPoseWeight(uint32_t uIndex) const override {
    return uIndex < kMaxPoseWeights ? m_arrPoseWeights[uIndex] : 0.0f;
  }
  bool hasUvFrameIndex() const override { return m_uUvFrameIndex != kNoUvFrame; }
  uint32_t getUvFrameIndex() const override { return m_uUvFrameIndex; }
  float getGlowMultiplier() const override { return m_fGlowMultiplier; }
  uint32_t getSubMeshVisibilityCount() const override { return uint32_t(m_vecSubMeshVisibility.size()); }
  SubMeshVisibility getSubMeshVisibility(uint32_t uIndex) const override {
    return uIndex < m_vecSubMeshVisibility.size() ? m_vecSubMeshVisibility[uIndex] : SubMeshVisibility{};
  }
  // Each marks the visuals changed when the value changes. A weight is clamped to [0, 1]; false
  // (nothing changed) for an index not below the pose weight count.
  bool setPoseWeight(uint32_t uIndex, float fWeight);
  void setGlowMultiplier(float fGlow);
  void setUvFrameIndex(uint16_t uIndex);
  // A hidden sub-mesh gets an entry; showing it again flips the entry (entries stay).
  void setSubMeshVisible(std::string_view sName, bool bVisible);
  // h = h * 101 + byte over the name's bytes taken as signed, from 0, in 32-bit wrapping arithmetic.
  static int32_t subMeshNameHash(std::string_view sName);
  std::array<float, kMaxPoseWeights> m_arrPoseWeights{};
  uint16_t m_uUvFrameIndex = kNoUvFrame;
  float m_fGlowMultiplier = 1.0f;
  std::vector<SubMeshVisibility> m_vecSubMeshVisibility;
  uint32_t getMaxChildCount() const { return m_uMaxChildCount; }

  // --- components a part definition asks for ---
  // "seat" makes a seat component (flag 0x2), "steering" a steering component (flag 0x4 in place
  // of 0x1), "gyro" a gyro component; each stays null otherwise.
  bool loadDefinition(const Json::Value& definition) override;
  SeatComponent* getSeatComponent() override { return m_pSeatComponent.get(); }
  SteeringComponent* getSteeringComponent() override { return m_pSteeringComponent.get(); }
  GyroComponent* getGyroComponent() override { return m_pGyroComponent.get(); }
  void updateTick(uint32_t uTickCount) override;
  // The steering's physics step, then the gyro's.
  void prePhysicsTick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Whoever sits gets up, and an open window closes.
  void releaseInteraction() override;
  // Host: a part on a lift stops: no active state and no power from the next end of tick on, and
  // its gyro points nowhere (the targets are cleared).
  void onPlacedOnLift() override;
  // Seat children follow the part's own child links.
  bool addChild(const std::shared_ptr<ControllerBase>& pChild) override;
  bool removeChild(const std::shared_ptr<ControllerBase>& pChild) override;
  uint32_t removeAllChildren() override;
  using ControllerBase::addChild;
  using ControllerBase::removeChild;
  void validateConnections() override;
  void detachForRemoval(uint16_t uWorldId) override;
  // Settings: the seat request (a character id), the steering part (keys and joint settings), then
  // the gyro's target as the client's script set it, sent once it moved more than
  // kGyroSendThreshold on an axis since the last send. While somebody sits, only the seated
  // player's keys and target are taken.
  bool hasSettingsChanged() const override;
  void clearSettingsChanged() override;
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // Tick data of a part that steers or has a gyro: the steering flags in force (0 without
  // steering), then the host's gyro target (with a gyro).
  bool hasTickData() const override { return m_pSteeringComponent || m_pGyroComponent; }
  void writeTickData(BitStream& stream) const override;
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  static constexpr float kGyroSendThreshold = 0.025f;
  std::unique_ptr<SeatComponent> m_pSeatComponent;
  std::unique_ptr<SteeringComponent> m_pSteeringComponent;
  std::unique_ptr<GyroComponent> m_pGyroComponent;

  // --- child joints ---
  // Each child joint has a reversed flag (false when linked), which the connect tool toggles on the
  // host; its per-joint record carries it as one bit, or, for a part that steers, the steering
  // entry with its applied settings.
  bool addChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  bool removeChildJoint(const std::shared_ptr<Joint>& pJoint) override;
  using ControllerBase::addChildJoint;
  using ControllerBase::removeChildJoint;
  bool toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) override;
  bool isChildJointReversed(const Joint* pJoint) const override;
  std::map<uint32_t, bool> m_mapChildJointReversed; // by joint network id

protected:
  bool addContainer(int32_t iContainerId) override;
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  void writeChildJointState(uint32_t uJointId, BitStream& stream, bool bToDatabase) const override;
  void readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) override;

private:
  BlobDataKey storageKey() const;
  bool readStorageData(const Json::Value& data, uint16_t uWorldId);
  bool hasCallback(const char* szName) const;
  // Queues the callback when the class has it; false when it has not.
  bool queueCallback(const char* szName, const void* pArgs, uint32_t uSize) const;
  // Runs a query at once; the default when the class lacks it, the call does not run or the
  // answer has another type.
  bool askBool(const char* szName, const void* pArgs, uint32_t uSize, bool bDefault) const;
  int32_t askInt(const char* szName, const void* pArgs, uint32_t uSize, int32_t iDefault) const;
  // The answer of a can-query: use must be allowed and the class must have the matching event; its
  // own query (while the instance exists) then decides, with that as the default.
  bool askUse(const std::shared_ptr<Character>& pCharacter, const char* szEvent, const char* szQuery) const;
};
