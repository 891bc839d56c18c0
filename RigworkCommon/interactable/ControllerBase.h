#pragma once
// The base of the interactable part controllers: the controller kind, what hosts it (a child shape
// or a joint), its links to parent and child controllers and to the joints it drives, the calls of
// the logic tick, the physics step and the frame, and the records every controller shares.
#include "core/math/MathTypes.h"
#include "interactable/ControllerLinkIds.h"
#include "interactable/PartWindow.h"
#include "network/NetObj.h"
#include "network/NetObjUtil.h"

class BitStream;

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

class Character;
class ControllerBase;
class ChildShape;
class Joint;
class RigidBody;
struct LuaCollisionArgs;

namespace Json {
class Value;
}

// The maps an import keeps from the blueprint's ids to the controllers and joints it made.
struct BlueprintConnections {
  std::map<int32_t, std::shared_ptr<ControllerBase>> mapIdToController;
  std::map<int32_t, std::shared_ptr<Joint>> mapIdToJoint;
};

namespace ControllerHost {
enum : uint8_t { None = 0, ChildShape = 1, Joint = 2 };
}

// The calls of the logic tick and the frame (see ControllerFrame).
namespace FramePass {
enum : uint8_t { Tick = 1, PostTick = 2, PrePhysicsTick = 4, FrameUpdate = 8, All = 15 };
}

namespace ControllerAudioEvent {
enum : uint32_t { Enter = 0, Exit = 1, Enable = 2, Disable = 3 };
}

// What a link carries: a parent may feed a child (or drive a joint) only when the parent's output
// mask and the child's input mask (the joint's connection type) share a bit.
namespace ConnectionType {
enum : uint32_t {
  None = 0,
  Logic = 1,
  Power = 2,
  Bearing = 4,
  Seated = 8,
  Piston = 16,
  Gasoline = 256,
  Electricity = 512,
  Water = 1024,
  Ammo = 2048,
  All = 0xFFFFFFFFu,
};
}

// The actions of a seated player (key bindings turned into codes).
namespace ControllerAction {
enum : uint32_t {
  None = 0,
  Left = 1,
  Right = 2,
  Forward = 3,
  Backward = 4,
  Item0 = 5,
  Item9 = 14,
  Use = 15,
  Jump = 16,
  Exit = 17,
  Attack = 18,
  Create = 19,
  ZoomIn = 20,
  ZoomOut = 21,
};
}

class SeatComponent;
class SteeringComponent;
class GyroComponent;
// The records of hits the callers hand on unchanged (their layouts are the script callbacks').
struct LuaProjectileHitArgs;
struct LuaMeleeArgs;

// A controller's object header and link ids come first, so the frame's walks and the record writers
// find what they read of a controller in its first bytes.
class ControllerBase : public NetObj {
protected:
  // The network ids of the two child lists, in the same order: records write them without
  // visiting every linked object. Declared first, so they share the object header's line.
  ControllerLinkIds m_linkIds;
  // How a run of records writes this controller's state (writeRecordRun): in line for the kinds
  // whose record is a few small values (each sets its own here and marks its writeNetState final),
  // through writeNetState for every other kind.
  enum class RunRecord : uint8_t { Own, Lever, Logic, Timer, Motor, Count };
  RunRecord m_eRunRecord = RunRecord::Own;

public:
  // Links and the child lists hold at most this many entries (their records count them in a byte).
  static constexpr uint32_t kMaxLinks = 255;

  ControllerBase(uint32_t uId, int32_t iControllerType) : NetObj(uId), m_iControllerType(iControllerType) {}
  ~ControllerBase() override;

  int32_t getControllerType() const { return m_iControllerType; }
  // A shared pointer of the controller itself; empty for an object that was never wrapped.
  std::shared_ptr<ControllerBase> getSharedSelf() const {
    return std::static_pointer_cast<ControllerBase>(getSelf());
  }

  // --- records ---
  // Create data: host id (32 bits) and host kind (8 bits), then the class's own; reading it
  // attaches the controller to its host when the host is known. State: the child controllers and
  // child joints (a count byte and ids each, with per-link extras of the class), then the class's
  // state. Classes extend the record through the protected hooks below.
  //
  // Forms: every record has a database form (written and read with the flag set: the save) and a
  // network form (written and read with it clear: the host's object records to its clients). Each
  // path reads the form it wrote; classes whose two forms differ keep that pairing.
  uint8_t getType() const override { return NetObjType::Controller; }
  // The object subtype of the class (5-38; 0 for a kind without one).
  uint8_t getSubType() const final;
  static uint8_t subTypeOfControllerType(int32_t iControllerType);
  // The host body's answer; true without a host body.
  bool isPersistent() const override;
  void writeDatabaseKeys(BitStream& stream) const final;
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const final;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  bool readFromDatabase(BitStream& stream) override { return readDatabaseData(stream, true); }
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iPreviousRevision) const override;
  void writeState(BitStream& stream, bool bToDatabase) const override {
    writeNetState(stream, bToDatabase, false, 0);
  }
  // The records of many controllers in one go (the type's NetObjUtil::RecordRunWriter): the kinds
  // written in line are taken kind by kind, each kind's records in one loop with no call per
  // record and the next controllers asked for ahead; the bytes of each record are those it has
  // written alone.
  static void writeRecordRun(NetObjUtil::RecordForm eForm, std::span<NetObjUtil::RecordRunEntry> entries,
                             BitStream& stream);
  // Reconciles the links with the record (unknown ids are reported and end the reading: the
  // receiver skips the rest of the record by its length), then the class's state.
  void readState(BitStream& stream, bool bFromDatabase) override;
  // On every peer the game tick of the change; on the host also a new revision.
  void setChanged() override;
  // A client letting go of a removed controller: its links go, its neighbours stay.
  void detachLinks(BitStream&, bool) override { detachLinks(); }
  // The user's character sits in or is held by this part.
  bool isControlledBy(uint64_t uUserId) const override;

  // Set whenever what the visuals queries answer changed (on every peer); cleared by the push.
  bool m_bVisualsChanged = true;
  // Whether the class writes something of its own after each child controller's id in the state
  // (writeChildControllerState). Classes that override that hook set it in their constructors;
  // for the others the state writer copies the ids without calling the hook once per child.
  bool m_bChildControllerState = false;

  // The child shape that hosts the controller; empty when a joint hosts it.
  const std::shared_ptr<ChildShape>& getHostShape() const { return m_pHostShape; }
  // A part on a ghost body is a preview: what it brings along (containers, stored data) waits
  // until the creation is placed and paid for.
  bool isOnGhostBody() const;
  // The host joint (found again by id; empty for a shape host or a gone joint).
  std::shared_ptr<Joint> getHostJoint() const;
  // The joint becomes the host (the host kind a joint, no host shape); an empty pointer clears a
  // joint host (no host kind), and leaves a shape host as it is.
  void setHostJoint(const std::shared_ptr<Joint>& pJoint);
  // The body of the host: the host shape's body, else body A of the host joint (looked up in the
  // creation manager); empty when the host or its body is gone.
  std::shared_ptr<RigidBody> getBody() const;
  // The world of that body; 0xFFFF without one.
  uint32_t getBodyWorldId() const;
  // Attaches the host shape. An empty pointer only clears it (the host kind stays as it was). A
  // shape whose part has no definition is logged and gets no set-up (the host kind stays); else
  // the shape database's set-up runs with the shape's part and the host kind becomes a shape.
  void _setHostChildShape(const std::shared_ptr<ChildShape>& pShape);
  // Where the part is and how it moves: the host body's drawn frame (from its physics proxy) at
  // the host shape's place (or the host joint's frame on its body A), the velocity of that point,
  // and the direction and up vectors, each when not zero, turned from the part's frame into the
  // world. Nothing is filled without a host body proxy. Always false: callers use the vectors.
  virtual bool getWorldMotion(Vec3& position, Vec3& velocity, Vec3& direction, Vec3& up) const;

  // Reads the controller's settings from its definition; false when it cannot use them.
  virtual bool loadDefinition(const Json::Value& definition);

  // The animations of the part's renderable by name: how far each has played (0..1) and whether
  // it runs. Adding a name again resets its entry.
  struct AnimationState {
    float fProgress = 0.0f;
    bool bEnabled = false;
  };
  void addAnimation(const std::string& sName) { media().mapAnimations[sName] = AnimationState(); }
  const std::map<std::string, AnimationState>& getAnimations() const {
    return m_pMedia ? m_pMedia->mapAnimations : s_noMedia.mapAnimations;
  }
  bool hasAnimation(const std::string& sName) const { return getAnimations().count(sName) != 0; }
  // Both mark the visuals changed when the entry changes; false (with a warning) for a name the
  // part has no animation of. The progress is clamped to [0, 1].
  bool setAnimationProgress(const std::string& sName, float fProgress);
  bool setAnimationEnabled(const std::string& sName, bool bEnabled);
  void setAudioEvent(uint32_t uEvent, const std::string& sName) { media().m_mapAudioEvents[uEvent] = sName; }
  const std::map<uint32_t, std::string>& getAudioEvents() const {
    return m_pMedia ? m_pMedia->m_mapAudioEvents : s_noMedia.m_mapAudioEvents;
  }

  // --- connections ---
  // A link is directed from a parent to a child controller, or from a controller to a joint it
  // drives; both sides know it (the joint through its connected controller). The lists keep link
  // order. Every change marks the controller changed.
  virtual uint32_t getConnectionTypeOut() const { return ConnectionType::None; }
  virtual uint32_t getConnectionTypeIn() const { return ConnectionType::None; }
  virtual uint32_t getColorNormal() const { return 0xFFFFFFFFu; }
  virtual uint32_t getColorHighlight() const { return 0xFFFFFFFFu; }
  virtual float getConnectionPointScale() const { return 1.0f; }
  // Free parent places for a parent of that output type (negative past the limit); 0 without a
  // common type.
  virtual int32_t getAvailableParentConnectionCount(uint32_t uType) const;
  // Free child places (children and joints together) for a child of that type; 0 without a common
  // type. With bShowMessage an exhausted part tells the player.
  virtual int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const;
  // Refused: an empty parent, no common type or free place, a parent already linked either way.
  virtual bool addParent(const std::shared_ptr<ControllerBase>& pParent);
  virtual bool removeParent(const ControllerBase* pParent);
  bool hasParent(const ControllerBase* pParent) const;
  // Refused at 255 children, or when the child refuses this parent.
  virtual bool addChild(const std::shared_ptr<ControllerBase>& pChild);
  virtual bool removeChild(const std::shared_ptr<ControllerBase>& pChild);
  bool findController(const ControllerBase* pChild) const;
  virtual uint32_t removeAllChildren();
  // The type and the part's limit are the caller's to check; refused at 255 joints (what a record
  // can name).
  virtual bool addChildJoint(const std::shared_ptr<Joint>& pJoint);
  virtual bool removeChildJoint(const std::shared_ptr<Joint>& pJoint);
  bool findJoint(const Joint* pJoint) const;
  uint32_t removeAllChildJoints();
  // The connect tool's toggles of a link (flags 0x40 and 0x80 of a connect request).
  virtual bool onChildControllerAction(const std::shared_ptr<ControllerBase>&) { return false; }
  virtual bool onChildControllerActionAlt(const std::shared_ptr<ControllerBase>&) { return false; }
  virtual bool toggleChildJointReversed(const std::shared_ptr<Joint>&) { return false; }
  virtual bool toggleChildJointReversedAlt(const std::shared_ptr<Joint>& pJoint) {
    return toggleChildJointReversed(pJoint);
  }
  virtual bool isChildJointReversed(const Joint*) const { return false; }
  // Drops links whose types no longer match and, past the parent limit, the oldest parents.
  virtual void validateConnections();
  // Host, every tick: a host body that changed creation drops the links into other creations.
  void checkCreationChanged();
  bool onCreationChanged(uint32_t uCreationId);
  // One controller leaves while its neighbours stay: every link goes on both sides, then the host.
  void detachLinks();
  // The controller goes together with everything it links to: the lists are cleared without
  // telling the other side.
  virtual void detachForRemoval(uint16_t uWorldId);

  const std::vector<std::weak_ptr<ControllerBase>>& getParentControllers() const {
    return m_listParentControllers;
  }
  const std::vector<std::shared_ptr<ControllerBase>>& getChildControllers() const {
    return m_listChildControllers;
  }
  const std::vector<std::shared_ptr<Joint>>& getChildJointList() const { return m_listChildJoints; }
  std::shared_ptr<ControllerBase> getFirstParent() const;
  size_t getParentCount() const { return m_uParentCount; }
  uint32_t getMaxParentCount() const { return m_uMaxParentCount; }
  // The links by network id, in link order (what records and blueprints name).
  std::vector<uint32_t> getChildren() const;
  std::vector<uint32_t> getChildJoints() const;
  // By id through the creation manager: false for an id that names nothing.
  bool isChild(uint32_t uId) const;
  bool isChildJoint(uint32_t uId) const;
  bool addChild(uint32_t uId);
  bool removeChild(uint32_t uId);
  bool addChildJoint(uint32_t uId);
  bool removeChildJoint(uint32_t uId);

  // --- frame ---
  // The passes of the frame a kind has work in (FramePass bits): the frame walks each pass over
  // the controllers that take it only. A kind that leaves a pass out marks that call final, so no
  // class below it can add work the frame would not call.
  virtual uint8_t getFramePasses() const { return FramePass::All; }
  // A controller's call in one pass (FramePass::Tick, PostTick or FrameUpdate; the tick count is
  // frame update's) as a plain function. A kind gives its own only for an object of exactly its
  // class, calling its own member directly: the frame's walks then reach the controller without
  // reading its header line for the virtual table. Every other object gets the virtual call.
  using PassCall = void (*)(ControllerBase&, uint32_t);
  virtual PassCall getPassCall(uint8_t uPass) const;
  static bool isVirtualPassCall(PassCall call) {
    return call == &callTick || call == &callPostTick || call == &callFrameUpdate;
  }
  // Moves whenever any controller's child joint list changes (main thread, while no task runs):
  // the frame keeps its flat list of joints to latch until it moves.
  static uint64_t getJointLinkRevision() { return s_uJointLinkRevision.load(std::memory_order_relaxed); }
  // Once a frame with at least one logic tick (main thread).
  virtual void updateTick(uint32_t /*uTickCount*/) {}
  // Once a rendered frame (main thread, while the tasks run): reads single values only.
  virtual void updateVisuals(float /*fDt*/) {}
  // True for a kind whose updateVisuals also runs while the part is not drawn: its timers hold
  // settings back that must reach the host whether or not anybody sees the part.
  virtual bool updatesVisualsUndrawn() const { return false; }
  // Logic tick: computes the outputs; reads the parents' published values only.
  virtual void tick() {}
  // Physics step of the host body's world: reads only applied copies and physics-side objects.
  virtual void prePhysicsTick() {}
  // End of every logic tick: publishes what tick computed.
  virtual void postTick() {}
  // Once a frame after the tasks joined (main thread): copies what tick computed for the physics
  // step into the applied copies.
  virtual void frameUpdate(uint32_t /*uTickCount*/) {}
  // The published output.
  virtual bool isActive() const { return false; }
  virtual float getPower() const { return 0.0f; }
  // Sequence controllers: what a connected piston controller is set to.
  virtual int32_t getJointInteger(const ControllerBase*) const { return 0; }
  virtual float getJointFloat(const ControllerBase*) const { return 0.0f; }
  virtual void driveChildJoints() {}
  // Host: the body was placed on a lift.
  virtual void onPlacedOnLift() {}
  // Hit by a projectile, a melee attack or another object (on the host, and on clients for the
  // parts that react there).
  virtual void onProjectile(const LuaProjectileHitArgs& /*hit*/) {}
  virtual void onMelee(const LuaMeleeArgs& /*hit*/) {}
  virtual void onCollision(const LuaCollisionArgs& /*hit*/) {}
  // Host: an explosion reached the part without destroying it (its centre and level).
  virtual void onExplosion(const Vec3& /*centre*/, int32_t /*iLevel*/) {}
  // Host: the part is unloaded with its cell (it stays in the save).
  virtual void onUnload() {}
  // The controller is about to go (destroyed or unloaded), on every machine.
  virtual void onDestroy() {}

  // --- interaction ---
  // Whether a player may use the part: not when its shape forbids use, nor when the body of its
  // joint does while the game enforces restrictions; never without a host. Parts that anybody may
  // use whatever the creation says (seats, switches and buttons, tone generators, radios) answer
  // true. With a character, a part may also ask its own logic; without one (the host checking a
  // settings message) it gives only whether use is allowed.
  virtual bool canInteract(const std::shared_ptr<Character>& pCharacter) const;
  // Whether the creation lets players use the part at all (its shape's, or its joint body's, use
  // restriction), whatever the part's own logic would answer.
  bool isUseAllowed() const;
  // What the host checks before it takes a player's settings for the part: the answer to a use
  // without a character. A scripted part answers whether use is allowed, so that its seat,
  // steering and gyro requests go through even when its class has no use callback.
  virtual bool takesSettingsFromPlayers() const { return canInteract(nullptr); }
  virtual bool onInteract(const std::shared_ptr<Character>& /*pCharacter*/) { return false; }
  virtual bool onInteractRelease(const std::shared_ptr<Character>& /*pCharacter*/) { return false; }
  // The tinker key on the part, and use through one of its joints: no part but a scripted one
  // answers them.
  virtual bool canTinker(const std::shared_ptr<Character>& /*pCharacter*/) const { return false; }
  virtual bool onTinker(const std::shared_ptr<Character>& /*pCharacter*/) { return false; }
  virtual bool onTinkerRelease(const std::shared_ptr<Character>& /*pCharacter*/) { return false; }
  virtual bool canInteractThroughJoint(const std::shared_ptr<Character>& /*pCharacter*/) const {
    return false;
  }
  virtual bool onInteractThroughJoint(const std::shared_ptr<Character>& /*pCharacter*/,
                                      const std::shared_ptr<Joint>& /*pJoint*/) {
    return false;
  }
  // Closes the part's window while one is open.
  virtual void releaseInteraction();
  virtual bool onAction(uint32_t /*uAction*/) { return false; }
  virtual bool onActionRelease(uint32_t /*uAction*/) { return false; }
  virtual SeatComponent* getSeatComponent() { return nullptr; }
  virtual SteeringComponent* getSteeringComponent() { return nullptr; }
  virtual GyroComponent* getGyroComponent() { return nullptr; }

  // --- visuals ---
  virtual uint32_t getPoseWeightCount() const { return 0; }
  virtual float getPoseWeight(uint32_t) const { return 0.0f; }
  virtual bool hasUvFrameIndex() const { return false; }
  virtual uint32_t getUvFrameIndex() const { return 0; }
  virtual float getGlowMultiplier() const { return 1.0f; }
  // Sub-meshes the part hides or shows again, by name hash; a sub-mesh without entry is shown.
  struct SubMeshVisibility {
    int32_t iNameHash = 0;
    bool bVisible = true;
  };
  virtual uint32_t getSubMeshVisibilityCount() const { return 0; }
  virtual SubMeshVisibility getSubMeshVisibility(uint32_t) const { return {}; }

  // The class's own keys of a blueprint "controller" object, beside the links the writer puts
  // there; read back when a blueprint is imported (the links are made before). A class whose
  // object names links does so by the blueprint's ids, which the import's maps turn into the
  // controllers and joints it made.
  virtual void writeJson(Json::Value&) const {}
  virtual void readJson(const Json::Value&, uint16_t /*uWorldId*/, int32_t /*iVersion*/,
                        const BlueprintConnections& /*connections*/) {}

  // --- settings ---
  // A client's edits wait as pending settings until the client sends them (the controller id, then
  // writeSettings) and clears them. The host reads them with readSettings: it bounds every value to
  // what the part can use, applies it and marks the controller changed, so the state carries the
  // result to every peer. The record is read whole before anything is applied: a record cut short
  // gives false and changes nothing. The base has no settings.
  virtual bool hasSettingsChanged() const { return false; }
  virtual void clearSettingsChanged() {}
  virtual void writeSettings(BitStream&) const {}
  virtual bool readSettings(BitStream&, uint64_t /*uSender*/) { return true; }

  // Whether a player may remove the part (asked on the player's machine, then by the host).
  virtual bool canErase() const { return true; }
  virtual bool canEraseOnServer() const { return true; }
  virtual bool canCarry() const { return false; }
  // Parts that keep items collect them into the target container and give the quantity collected;
  // their own containers are not changed. 0 for the others.
  virtual uint32_t moveContainerItemsTo(int32_t /*iTargetContainerId*/) { return 0; }

  // The container the part keeps its items in (a scripted part's container 0); -1 when none.
  virtual int32_t getContainerId() const { return m_iContainerId; }
  // Host: the part was placed from the player's hands, which still hold what the part held when it
  // was carried (the part itself was in slot 0, its items in the slots after it). Every carried
  // slot i moves into slot i - 1 of the part's container, in one transaction. A part that stores
  // items but has no container yet gets one of the carried size less one slot and the carried
  // stack size. False, with an error line and every item where it was, when there is nowhere to
  // put them or they do not all fit.
  bool inheritCarryContainer(int32_t iCarriedContainerId);

  uint32_t m_uHostId = 0;
  uint8_t m_uHostType = ControllerHost::None;
  // The part's settings window while the local player has it open (client only).
  PartWindow m_partWindow;

protected:
  // Set by the kinds whose output is one bit that changes only through their own setter, which
  // tells the children: a child counts such parents' outputs instead of asking them each tick.
  bool m_bReportsActive = false;

public:
  // The game tick of the last change.
  int32_t m_iChangedTick = 0;

protected:
  int32_t m_iControllerType;
  uint32_t m_uMaxParentCount = kMaxLinks;

public:
  // The container the part holds its items in (chests and other storing parts); -1 when none.
  int32_t m_iContainerId = -1;
  // The creation id of the host body as last seen by checkCreationChanged.
  uint32_t m_uCreationId = 0;

protected:
  // Collects the items of the source containers into the target and gives the quantity collected.
  // Inside the caller's transaction the slots are read as it has them so far; without one the
  // collection is a transaction of its own. Missing sources are skipped.
  static uint32_t collectContainersInto(const std::vector<int32_t>& vecSourceIds, int32_t iTargetContainerId);

  // Makes a new container the part's own (container 0 of a scripted part); false, changing
  // nothing, for a part that keeps no items or already has a container there.
  virtual bool addContainer(int32_t /*iContainerId*/) { return false; }
  virtual void writeCreateData(BitStream&, bool /*bToDatabase*/) const {}
  virtual bool readCreateData(BitStream&, bool /*bFromDatabase*/) { return true; }
  virtual void writeClassState(BitStream&, bool /*bToDatabase*/, bool /*bIsCreate*/) const {}
  virtual void readClassState(BitStream&, bool /*bFromDatabase*/) {}
  // Called only while m_bChildControllerState is set.
  virtual void writeChildControllerState(uint32_t, BitStream&, bool /*bToDatabase*/) const {}
  virtual void readChildControllerState(uint32_t, BitStream&, bool /*bFromDatabase*/) {}
  virtual void writeChildJointState(uint32_t, BitStream&, bool /*bToDatabase*/) const {}
  // The state record of a kind whose extras are a few small values, as writeNetState writes it,
  // in one go (packed into a word or two when the part has no children and at most one joint,
  // else one run of value writes): the links, fnJoint(writer, id) after each joint id, then
  // fnClass(writer). A kind that writes its record this way marks its writeClassState,
  // writeChildJointState and writeChildControllerState (which it leaves empty) final, so that no
  // class below it adds fields this path would leave out. Defined (and used) in
  // ControllerRecords.cpp, always in line: each kind's writeNetState and the runs of records both
  // take it, and as a call of its own it made a record written alone some 15% more instructions.
  template <class JointFn, class ClassFn>
  [[gnu::always_inline]] inline void writeStateRecord(BitStream& stream, JointFn&& fnJoint,
                                                      ClassFn&& fnClass) const;
  virtual void readChildJointState(uint32_t, BitStream&, bool /*bFromDatabase*/) {}
  // The children-only count of parts that drive no joints: 255 minus the children for a logic
  // child type; the alert when none is left and asked to show it.
  int32_t availableLogicChildren(uint32_t uType, bool bShowMessage) const;
  // The alert of a part that has no place left.
  static void showMaxConnectionsAlert();
  static void callTick(ControllerBase& controller, uint32_t) { controller.tick(); }
  static void callPostTick(ControllerBase& controller, uint32_t) { controller.postTick(); }
  static void callFrameUpdate(ControllerBase& controller, uint32_t uTicks) { controller.frameUpdate(uTicks); }
  // Counts the parents that are on (inline: every logic tick of a gate asks). While every parent
  // reports its output, the count kept by those reports is the answer.
  uint32_t countActiveParents() const {
    if (m_uPolledParents == 0) return m_uActiveParents;
    uint32_t uActive = firstParent() && m_pFirstParent->isActive() ? 1 : 0;
    for (size_t i = 1; i < m_uParentCount; ++i)
      if (!m_listParentControllers[i].expired() && m_vecParentPtrs[i]->isActive()) ++uActive;
    return uActive;
  }
  // Whether the first parent is on: for a part with one parent that reports, the kept count.
  bool isFirstParentActive() const {
    if (m_uParentCount == 1 && m_uPolledParents == 0) return m_uActiveParents != 0;
    const ControllerBase* pParent = firstParent();
    return pParent && pParent->isActive();
  }
  // A reporting part's output changed: each child it lists that lists it too moves its count.
  // (A parent that lists the child and is listed by it was counted as reporting at the child's
  // last recount: every change of either list recounts.)
  void tellChildrenActive(bool bActive);
  // Counts again, from the parent lists, the parents that report and are on and those that do not
  // report (every change of the parent lists or of a parent's child list calls it).
  void recountActiveParents();
  // The first parent while it lives, without taking a share of it: for the logic tick, during which
  // no controller goes (removals and link changes wait for the main thread while no task runs).
  const ControllerBase* firstParent() const {
    return m_pFirstParent && !m_wpFirstParent.expired() ? m_pFirstParent : nullptr;
  }
  // Appends a parent to both parent lists; removes the i-th parent from them; empties them.
  void pushParent(const std::shared_ptr<ControllerBase>& pParent);
  void eraseParentAt(size_t i);
  void clearParents();

  // Parents are held weakly: a parent holds its children, so holding it back would keep both.
  std::vector<std::weak_ptr<ControllerBase>> m_listParentControllers;
  // The same parents as plain addresses, entry for entry: read only after the weak entry was found
  // alive, so the ticks count and read their parents without an atomic operation each.
  std::vector<const ControllerBase*> m_vecParentPtrs;
  std::vector<std::shared_ptr<ControllerBase>> m_listChildControllers;
  std::vector<std::shared_ptr<Joint>> m_listChildJoints;

private:
  // The animations and audio event names: few parts have any, so they live in a block of their own
  // that the first one makes, and the frame's walks over every controller do not carry them.
  struct Media {
    std::map<std::string, AnimationState> mapAnimations;
    std::map<uint32_t, std::string> m_mapAudioEvents;
  };
  Media& media() {
    if (!m_pMedia) m_pMedia = std::make_unique<Media>();
    return *m_pMedia;
  }
  std::unique_ptr<Media> m_pMedia;

public:
  std::shared_ptr<ChildShape> m_pHostShape; // the child shape that hosts it, when a shape does

protected:
  // What the logic ticks read of the base ends the object, beside the kind's own first fields, so
  // a tick reads the object header and one short run of lines: the first entry of the parent
  // lists (kept by every change of the lists, so a part with one parent reaches it without the
  // lists' heap blocks), their size, and the counts of reporting parents that are on and of
  // parents that do not report.
  const ControllerBase* m_pFirstParent = nullptr;
  std::weak_ptr<ControllerBase> m_wpFirstParent;
  uint16_t m_uParentCount = 0;
  uint16_t m_uActiveParents = 0;
  uint16_t m_uPolledParents = 0;

private:
  AnimationState* findAnimation(const std::string& sName);
  static inline const Media s_noMedia{};
  // The count and first entry follow the parent lists.
  void parentsChanged();
  static void jointLinksChanged() { s_uJointLinkRevision.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<uint64_t> s_uJointLinkRevision{0};
};
