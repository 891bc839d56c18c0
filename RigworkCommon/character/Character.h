#pragma once
// A character of a world: its id, its world, its movement settings and its physics proxy. A
// replicated object (never saved): the host sends its creation data, its state in four groups
// that each travel only when changed since what the receiver knows, and its input every tick.
#include "character/CharacterCustomization.h"
#include "character/CharacterHistory.h"
#include "character/CharacterMovementSettings.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

class Character;
class CharacterController;
struct CharacterCustomizationData;
struct CharacterDefinition;
class CharacterPhysicsProxy;
class RagdollPhysicsProxy;
class ControllerBase;
class btCollisionWorld;
class btDynamicsWorld;
class btTransform;
class btCollisionObject;
class btVector3;
class PhysicsBase;
struct LuaCollisionArgs;

// The Bullet worlds of one game world a character lives in: the dynamics world (its capsule and
// controller, or its tumble body) and the two ray-cast worlds (its body-part objects and capsule
// copies). The physics, when given, runs the character's per-frame placement.
struct CharacterWorlds {
  btDynamicsWorld* pDynamics = nullptr;
  btCollisionWorld* pTickRaycast = nullptr;
  btCollisionWorld* pInterpolatedRaycast = nullptr;
  PhysicsBase* pPhysics = nullptr;
  // The volume the world's cells span (its border's walls stand just outside); none when unset.
  bool bBounded = false;
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
};

// The scripts that own characters (players' and units') live above this library; their side
// registers how an owner hears of its character's collisions.
struct CharacterOwnerScripts {
  // Host: queues "server_onCollision" of the script of the character's owner (the player or unit
  // of its owner id) when that script has it.
  std::function<void(const Character& character, const LuaCollisionArgs& args)> fnServerCollision;
  // Host: queues "server_onCollisionCrush" of the owner's script when that script has it.
  std::function<void(const Character& character)> fnServerCrush;
};
void setCharacterOwnerScripts(const CharacterOwnerScripts* pScripts);
const CharacterOwnerScripts* getCharacterOwnerScripts();

// The players and their looks live above this library; their side registers how a character
// finds the customisation of a player (a copy: the player may change it or leave meanwhile).
struct CharacterPlayerLooks {
  // The customisation of the player whose character has this id; none when no player has it.
  std::function<std::optional<CharacterCustomization>(int32_t iCharacterId)> fnOfCharacter;
  // The customisation of the player with this network user id; none when no such player plays.
  std::function<std::optional<CharacterCustomization>(uint64_t uUserId)> fnOfUser;
};
void setCharacterPlayerLooks(const CharacterPlayerLooks* pLooks);
const CharacterPlayerLooks* getCharacterPlayerLooks();

// What a character wears: a customisation record, or the look its character set entry lists.
struct CharacterLook {
  CharacterCustomization record = CharacterCustomization::makeDefault();
  // Set when the entry's "renderables" are worn (the record is then not).
  const CharacterDefinition* pDefinition = nullptr;
};

class Character : public NetObj {
public:
  explicit Character(int32_t iId) : NetObj(uint32_t(iId)) {}
  // Leaves the world holding its capsule.
  ~Character() override;

  int32_t getId() const { return int32_t(NetObj::getId()); }
  uint16_t getWorldId() const { return m_uWorldId; }

  // --- records ---
  uint8_t getType() const override { return NetObjType::Character; }
  bool isPersistent() const override { return false; }
  // Owner, position, world, yaw, pitch and type; nothing for a save (characters are not saved).
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  // The groups whose stamp is above the receiver's revision (all of them for a create).
  void writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                     int32_t iKnownRevision) const override;
  void writeState(BitStream& stream, bool bToDatabase) const override {
    writeNetState(stream, bToDatabase, true, 0);
  }
  void readState(BitStream& stream, bool bFromDatabase) override;
  bool hasTickData() const override { return true; }
  // A player's character is always served first; a unit's character is for a user whose player's
  // character is within 32 m of it (between their active bodies: the tumble body while tumbling,
  // else the controller).
  bool isControlledBy(uint64_t uUserId) const override;
  Vec3 getActiveBodyPosition() const;
  void writeTickData(BitStream& stream) const override;
  void readTickData(uint32_t uServerTick, BitStream& stream) override;
  // Host: the setters of the grouped state stamp their group with the new revision (the colour
  // and the owner below too).
  void setStateFlags(uint8_t uFlags);
  void setHeldItem(const Uuid& uidItem, int32_t iValue);

  // Angles in radians travel as one byte: round(angle * 256 / 2pi), pitch offset by a quarter turn
  // and kept within 0..128.
  static uint8_t packAngle(float fAngle);
  static uint8_t packPitch(float fPitch);
  static float unpackAngle(uint8_t uByte);
  static float unpackPitch(uint8_t uByte);

  // Host: takes the movement values of its definition and clears the input.
  void init(const CharacterMovementSettings& movement);
  // Host: who controls the character, a player (bIsPlayer) or a unit, by id.
  void setOwner(int32_t iOwnerId, bool bIsPlayer);
  bool isPlayer() const { return m_bIsPlayer; }
  int32_t getOwnerId() const { return m_iOwnerId; }
  uint64_t getOwnerUserId() const { return m_uOwnerUserId; }
  // Host: a received input. The host's own flag bits stay; the view follows the input unless the
  // character is this machine's own player's.
  void setInput(const CharacterInput& input);
  // Host only: a named character event for the clients (the character id, the name's length in
  // 8 bits, at most 255 bytes of it, then the bytes). Nothing happens on a client.
  static void sendEvent(int32_t iCharacterId, std::string_view name);
  // A client's event byte of this character for every machine's graphics of it (the character id,
  // then the byte): the hand tools' uses (1 to 6) the character's drawing plays.
  void sendClientEvent(uint8_t uValue) const;
  const CharacterInput& getInput() const { return m_input; }
  const std::shared_ptr<CharacterPhysicsProxy>& getPhysicsProxy() const { return m_pPhysicsProxy; }
  // The proxy its ragdoll bodies carry (the character's id); made with the physics proxy.
  const std::shared_ptr<RagdollPhysicsProxy>& getRagdollProxy() const { return m_pRagdollProxy; }

  // What the character's controller is asked for before a physics step: the walk velocity and the
  // copies of the character's builder, swimming, diving and climbing flags; the vertical input is
  // the controller's own (a swimmer's up or down).
  struct ControllerInput {
    Vec3 walkVelocity{0.0f};
    float fVerticalInput = 0.0f;
    bool bBuilder = false, bSwimming = false, bDiving = false, bClimbing = false;
  };
  // Physics task of the character's world, before every step (the tick's offset within the
  // frame): turns the input into the controller's walk velocity. Only while standing or crouching
  // (not seated, not tumbling) and only with a controller (the proxy's controller object). On a
  // client the capsule first goes where the host had it at the replayed tick (uReplayTick, the
  // tick this step stands for in the host's count), when that tick was received.
  void applyInput(uint32_t uTickOffset, uint32_t uReplayTick = 0);

  // --- physics ---
  // 0 until the first tick chooses one of the others.
  static constexpr uint8_t kStanceNone = 0, kStanceStanding = 1, kStanceCrouching = 2, kStanceSeated = 3,
                           kStanceTumbling = 4;
  uint8_t getStance() const { return m_uStance; }
  bool isCrouching() const { return m_uStance == kStanceCrouching; }
  // Once a tick on host and client, main thread while no physics task runs: the controller is
  // enabled exactly while the character neither sits nor tumbles and lends it its ground; then the
  // stance (updateStance); then, standing or crouching, the vertical input of the tick: a builder
  // rises on jump and sinks on crouch (crouch wins), a swimmer sinks on crouch and dives up or
  // jumps on jump, anyone else on the ground jumps.
  void tick();
  // Seated, else tumbling by its flag, else crouching on the crouch bit (never for swimmers and
  // builders), else standing, except that a crouching character stays down while the standing
  // capsule would penetrate something by more than 0.04. A change takes the character out of its
  // world, gives the capsule the new stance's shape (on the ground the centre moves by half the
  // height difference, so the feet stay), and puts it back with the new stance's membership: the
  // controller acts only standing or crouching, a seated capsule collides with little. True when
  // the stance changed.
  bool updateStance();
  bool m_bOnGround = false;
  bool m_bJumped = false;
  Vec3 m_surfaceNormal{0.0f};
  Vec3 m_groundVelocity{0.0f};
  // Main thread, while no physics task runs. Builds the proxy on first use at the character's
  // position (standing and crouching capsules, the capsule as a ghost object, default body-part and
  // tumble boxes of half extents 0.2, 0.2, 0.4, the ray-cast objects, the tumble body, its
  // controller unless the type is static) and puts it into the worlds by its stance: standing or
  // crouching the capsule (and the controller as an action), seated the capsule with little to
  // meet, tumbling the tumble body; the body-part objects and capsule copies into the ray-cast
  // worlds. A character already in other worlds leaves them first. pOwner keeps the worlds alive:
  // once it is gone the objects count as out of them (nothing is taken out of a world that no
  // longer exists). Without a proxy (one that cannot be allocated) it stays out of every world.
  void addToWorlds(const CharacterWorlds& worlds, const std::shared_ptr<const void>& pOwner = nullptr);
  void addToWorld(btDynamicsWorld* pWorld, const std::shared_ptr<const void>& pOwner = nullptr) {
    addToWorlds(CharacterWorlds{pWorld, nullptr, nullptr, nullptr}, pOwner);
  }
  // Takes every object out of the world holding it.
  void removeFromWorlds();
  btDynamicsWorld* getPhysicsWorld() const { return m_worlds.pDynamics; }
  // The tick ray-cast world the character's objects are in (the AI's sweeps look there); null
  // while it is in none.
  btCollisionWorld* getTickRaycastWorld() const { return m_worlds.pTickRaycast; }
  btCollisionWorld* getInterpolatedRaycastWorld() const { return m_worlds.pInterpolatedRaycast; }
  const CharacterMovementSettings& getMovementSettings() const { return m_movementSettings; }
  // Whether the tumble body is in the dynamics world (only while tumbling).
  bool isTumbleBodyInWorld() const { return m_bTumbleInWorld; }
  // Host: where the next tick puts the character (only a character with a controller); a position
  // with a component that is not finite is refused (false). The tick keeps it inside the volume of
  // the character's world (a place beyond it is logged and the nearest place inside taken), and
  // where no ground is in below it yet (a far cell still loading) the character leaves the physics
  // there and waits, until its world's ground below lets it back in.
  bool requestTeleport(const Vec3& position);
  bool hasPendingTeleport() const { return m_bTeleportPending; }
  // Whether a teleport took the character out of the physics to wait for the ground there.
  bool isAwaitingGround() const { return m_bAwaitingGround; }
  // A character waiting for the ground that finds it above itself (sent below the level of ground
  // that was not in yet) is put on top of it: true. False, leaving it, for any other.
  bool standOnGroundAbove(btCollisionWorld& world);
  // Where the pending teleport goes (meaningful while hasPendingTeleport).
  const Vec3& getPendingTeleport() const { return m_teleport; }
  // An impulse for the tumble body, applied at its centre by the first tick that finds the
  // character tumbling; impulses add up until then. Components that are not finite are refused.
  bool addTumbleImpulse(const Vec3& impulse);
  const Vec3& getPendingTumbleImpulse() const { return m_tumbleImpulse; }
  // A push for a character on its feet: gathered over the tick and handed to its controller after
  // it (CharacterManager::postPhysicsTick). A scaled impulse is first weakened by what earlier
  // scaled impulses of the tick took (the scaling loses |impulse| / 2000 of itself each time, so a
  // first push of 2000 or more lets no further scaled one through); the scaling recovers by 0.075
  // a tick. Components that are not finite are reported and refused (false).
  bool applyImpulse(const Vec3& impulse, bool bScaled = false);
  const Vec3& getImpulseAccumulator() const { return m_impulseAccumulator; }
  float getImpulseScaling() const { return m_fImpulseScaling; }
  // After a tick: the gathered impulse reaches the controller (not while seated, not without a
  // controller) and is cleared either way; the scaling recovers.
  void applyImpulseAccumulator();
  // A player's character that fell out of the world is put back high above the same x and y,
  // its tumble body at rest.
  void putBackAbove(float fHeight);
  // Size of the tumble shape's bounding box.
  Vec3 m_tumbleExtent{0.0f};
  const std::shared_ptr<CharacterController>& getController() const { return m_pController; }
  // After the physics steps (no task running): the proxy's position follows the active body (the
  // capsule, the tumble body while tumbling; a seated character's, with its capsule, the seat of the
  // part it sits in), the velocity is the move since the last tick, and the tumble state the ticks
  // send is the tumble body's. A seated character's drawn objects are left to the frame's pass: the
  // seat is drawn between ticks, and this runs between the two ticks of a frame too.
  void updateVelocity();
  // 0 while tumbling; else by stance (aiming, crouching, sprinting, walking in that precedence),
  // doubled for a builder, halved while swimming, times the movement speed fraction.
  float getCurrentMovementSpeed(uint32_t uTickOffset) const;
  // How far the character's movement is heard: the crouch noise radius when crouching and moving,
  // else the sprint radius when sprinting, else the walk radius when moving, else 0 (by the input
  // of the tick in progress; on a client its predicted input).
  float getCurrentMovementNoiseRadius() const;
  // Whether the input asks to move (its move bit), and where: (1, 0, 0) turned about +z by the
  // move angle, zero without the bit.
  bool isMoving() const { return (m_input.uFlags & 0x04) != 0; }
  Vec3 getMoveDirection() const;
  bool isBuilder() const;
  // The up direction a client script gave the character (unit length).
  Vec3 m_upDirection{0.0f, 0.0f, 1.0f};
  // The public data tables scripts stored on the character: registry references of the server's
  // and the client's VM (0: none). A character that goes lets both go (releasePublicData, from
  // its destructor): the script manager releases them with its next references.
  int32_t m_iPublicDataScriptRef = 0;
  int32_t m_iClientPublicDataScriptRef = 0;
  void releasePublicData();
  ControllerInput m_controllerInput;
  float m_fMovementSpeedFraction = 1.0f;

  // Whether the character sits, and what holds it: an interactable (a seat) or a harvestable by id.
  bool isSeated() const { return m_bSeated; }
  bool isTumbling() const { return (m_uStateFlags & 0x20) != 0; }
  bool isSwimming() const { return (m_uStateFlags & 0x02) != 0; }
  bool isDowned() const { return (m_uStateFlags & 0x01) != 0; }
  std::shared_ptr<ControllerBase> getLockingInteractable() const { return m_pLockingInteractable.lock(); }
  int32_t getLockingHarvestableId() const { return m_iLockingHarvestableId; }

  // Per frame, after the physics tasks, by stance. Standing or crouching: in frames with ticks the
  // tumble body follows the capsule (the character's velocity, no spin) and the tick body-part
  // object takes the capsule's origin; the drawn body-part object stands at the capsule's origin
  // carried by the controller's velocity to the drawn moment (fLeftover - one tick). Tumbling: the
  // body-part objects take the tumble body's pose of the last tick and its pose carried to the
  // drawn moment, less the tumble offset. Seated: they take the seat's frame. The capsule copies
  // follow the body-part objects. Every object faces the character's yaw turned half round.
  void updateTumble(double dFrameSeconds, uint32_t uTickCounter, uint32_t uTicks, float fLeftover);

  // What the character touches: (proxy kind, body id or 0 for other kinds), ordered by kind then
  // id. The contact hook adds to it on the narrow-phase threads, so it is locked.
  using Contact = std::pair<uint8_t, int32_t>;
  void addContact(uint8_t uKind, int32_t iBodyId);
  std::set<Contact> getContacts() const;
  void clearContacts();
  // The contacts noted since the last call, the set then empty.
  std::set<Contact> takeContacts();
  // Something hit it: nothing while seated; on the host the owner's script first, then the
  // character's own "client_onCollision" when its class has it (queued, the record unchanged).
  void onCollision(const LuaCollisionArgs& args) const;
  // Whether another character may use this one (client): never without a script; the script's
  // "client_canInteract" answer when it has one, else (and when the call fails) whether it defines
  // "client_onInteract".
  bool canInteract(int32_t iCharacterId) const;
  // Queues the script's "client_onInteract" with the using character and the press; false
  // (nothing queued) without a script or that callback.
  bool onInteract(int32_t iCharacterId, bool bPressed) const;

  using NetObj::m_uWorldId;
  uint64_t m_uOwnerUserId = 0; // network user of the owning player; 0 for none
  bool m_bIsPlayer = false;
  int32_t m_iOwnerId = -1; // player or unit id
  Vec3 m_position{0.0f};   // where it was made
  Vec3 m_velocity{0.0f};
  float m_fSmoothYaw = 0.0f, m_fSmoothPitch = 0.0f;
  CharacterInput m_input;
  CharacterMovementSettings m_movementSettings;
  std::shared_ptr<CharacterPhysicsProxy> m_pPhysicsProxy;
  std::shared_ptr<RagdollPhysicsProxy> m_pRagdollProxy;
  std::shared_ptr<CharacterController> m_pController;
  CharacterWorlds m_worlds;                  // the worlds holding its objects
  std::weak_ptr<const void> m_pPhysicsOwner; // what keeps them alive, when given
  bool m_bPhysicsOwned = false;
  uint32_t m_uLastTumbleTick = 0; // tick counter of the last update with ticks
  bool m_bSeated = false;
  std::weak_ptr<ControllerBase> m_pLockingInteractable;
  int32_t m_iLockingHarvestableId = -1;
  int32_t m_iRequestedInteractableLock = 0; // 0 none, -1 release, else a part's id
  int32_t m_iRequestedHarvestableLock = 0;  // 0 none, -1 release, else a harvestable's id
  // Its script instance (-2 while none), class record, and the "data" of the "character" entry of
  // its definition (none when null).
  int32_t m_iScriptRef = -2;
  // The script file and class of the character's own script (its definition's "character" entry).
  std::string m_sScriptPath;
  std::string m_sScriptClassName;
  CharacterScriptClass m_scriptClass;
  std::shared_ptr<const Json::Value> m_pScriptData;

  // --- type, look and pose ---
  // The builder type: no kinematic seats, the challenge robot's look.
  static const Uuid kBuilderType;
  // The player type: wears its player's customisation.
  static const Uuid kPlayerType;
  // The look it wears: the builder type the robot's (the default record of body type 2); the nil
  // and the player type the customisation of the player whose character it is, else (the player
  // type only) that of the player its owning unit names, else the default record; any other type
  // its entry's "renderables", or the default record when the type has no entry or lists none.
  CharacterLook getCustomization() const;
  // The renderable files and colours of that look.
  CharacterCustomizationData getCustomizationRenderables() const;
  // Its character set entry (nil for none) and the colour painted onto it.
  Uuid m_uidCharacterType;
  Color m_color;
  // The entry's paint switch and default colour (white without an entry).
  bool isPaintable() const;
  Color getDefaultColor() const;
  // Host: stores the colour; false when it was the colour already.
  bool setColor(const Color& color);
  // Where the character stood at the last tick (where it was made, without physics) and where it looks: (0,
  // 1, 0) turned about +x by the pitch, then about +z by the yaw.
  Vec3 getWorldPosition() const;
  // Where the frame draws the character: its drawn body-part object, which the frame's pass puts
  // between the ticks (a seated one where its seat is drawn); the last tick's place without one or
  // out of the worlds.
  Vec3 getDrawnPosition() const;
  Vec3 getDirection() const;
  // The text shown over the character on this client, and how: its colour, whether an obstacle
  // hides it, the distance it shows up to and the band below that in which it fades. The revision
  // grows with every change; the character's drawn form follows it.
  struct NameTag {
    std::string sText;
    Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool bRequireLineOfSight = false;
    float fRenderDistance = 10000.0f;
    float fFadeRange = 9500.0f;
  };
  // Stores all of it, and grows the revision, when anything differs (a distance by 1e-7 or more).
  void setNameTag(const NameTag& tag);
  const NameTag& getNameTag() const { return m_nameTag; }
  int32_t getNameTagRevision() const { return m_iNameTagRevision; }
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  // Locks the character to the kinematic seat of a harvestable, or releases it with -1. Locking
  // fails while another harvestable holds it, and for a builder. Released, it stands 1 m above the
  // harvestable's body.
  bool updateHarvestableLock(int32_t iHarvestableId);
  // Host scripts ask for a lock by id (-1 releases); the next tick applies the request: the part
  // or harvestable of that id (a release when it is gone), then the request is cleared. A part
  // asked for this way holds the character without seating it (seats seat their own users).
  void setLockingInteractable(int32_t iControllerId) {
    m_iRequestedInteractableLock = iControllerId < 0 ? -1 : iControllerId;
  }
  void setLockingHarvestable(int32_t iHarvestableId) {
    m_iRequestedHarvestableLock = iHarvestableId < 0 ? -1 : iHarvestableId;
  }
  int32_t getRequestedInteractableLock() const { return m_iRequestedInteractableLock; }
  int32_t getRequestedHarvestableLock() const { return m_iRequestedHarvestableLock; }
  // Locks the character to a part it sits in (seated unless the part is a camera seat), or
  // releases it with an empty part. Locking fails while a part or a harvestable holds it, and for
  // a builder anywhere but a camera seat. A seated character moves into the part's seat frame
  // (CharacterSeatHooks) and, getting up, stands 1.0 above it facing the way the seat faces (its
  // +y axis); a camera seat moves nobody, its user watches from where it stands.
  // bSeat false holds the character at the part without seating or moving it.
  bool updateInteractableLock(const std::shared_ptr<ControllerBase>& pController, bool bCameraSeat,
                              bool bSeat = true);
  // Puts the character (its capsule and ray-cast copies when it has them) at a position, looking
  // along a yaw. Main thread while no physics task runs. Non-finite values are refused (false).
  bool moveTo(const Vec3& position, float fYaw);

  // Group 1: downed, swimming, diving, builder, climbing, tumbling (bit 0 first on the stream).
  uint8_t m_uStateFlags = 0;
  Uuid m_uidHeldItem;
  int32_t m_iHeldItemValue = 0;
  Uuid m_uidPreviousHeldItem;
  int32_t m_iPreviousHeldItemValue = 0;
  bool m_bHeldItemChanged = false;
  // Set until the tool side first equips the held item: that first equip is a silent one.
  bool m_bFirstEquip = true;
  using TumbleState = CharacterTumbleState;
  TumbleState m_tumble;
  // What the host sent, by server tick, for the client's replay (the latest ten of each).
  CharacterInputHistory m_inputHistory;
  CharacterPositionHistory m_positionHistory;
  CharacterTumbleHistory m_tumbleHistory;

private:
  NameTag m_nameTag;
  int32_t m_iNameTagRevision = 0;
  // Whether the standing capsule fits where the crouching one is (lifted onto the ground).
  bool canStandUp() const;
  // The world frame of the kinematic seat holding the character: its harvestable's body at the last
  // tick, or (bDrawn) its drawn copy, and the object that holds it; false without one.
  bool kinematicSeatTransform(btTransform& seat, bool bDrawn,
                              const btCollisionObject** ppObject = nullptr) const;
  // A character getting up keeps moving with the point of the seat's body it was moved to.
  void takeSeatVelocity(const btVector3& linear, const btVector3& angular, const btVector3& seatPosition);
  // The worlds holding the character, or none (also once they are gone).
  CharacterWorlds liveWorlds() const;
  void buildPhysics();
  // The stance change's moves: onto the tumble body, and off it onto what lies below.
  void enterTumble(uint8_t uOldStance);
  void leaveTumble(btCollisionWorld* pWorld);
  // Moves the capsule, the ray-cast objects and the tumble body (at its offset) to a position; with
  // bDrawnToo false the drawn (interpolated) ray-cast objects stay where the frame's pass put them.
  void setProxyPosition(const Vec3& position, bool bDrawnToo = true);
  // The tick's move to the pending teleport.
  void applyTeleport();
  uint8_t m_uStance = kStanceNone;
  bool m_bActionInWorld = false;
  bool m_bCapsuleInWorld = false;
  bool m_bTumbleInWorld = false;
  bool m_bRaycastInWorlds = false;
  bool m_bProxyPaired = false;
  bool m_bTeleportPending = false;
  Vec3 m_teleport{0.0f};
  // The volume of the world the character was last in (kept while it waits outside the physics).
  bool m_bBounded = false;
  bool m_bAwaitingGround = false;
  Vec3 m_boundsMin{0.0f};
  Vec3 m_boundsMax{0.0f};
  Vec3 m_tumbleImpulse{0.0f};
  Vec3 m_impulseAccumulator{0.0f};
  float m_fImpulseScaling = 1.0f;
  mutable std::mutex m_contactMutex; // guards m_setContacts
  std::set<Contact> m_setContacts;
  // Revision at which each state group last changed.
  int32_t m_arrGroupStamps[4] = {0, 0, 0, 0};
};

// Whether a character is of the builder type that the challenge builder gives its player (by its
// type alone: the builder flag the host sends is not asked). The client's build reach and drag
// limits follow it. False for none.
bool isBuilderCharacter(const Character* pCharacter);
