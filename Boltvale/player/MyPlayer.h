#pragma once
// The local player: the player of this machine's user, its character, its view, its hotbar of
// items and its build action. Created once the host has sent the local user's player; driven by
// the game instance's frame (preTick, update, frameUpdate on the main thread, logicUpdate in the
// logic task, postTick after the tasks) and by the play state's input routing.
//
// Input goes through the key bindings to actions (onActionPressed, onActionReleased): the build
// key ("Create", the left mouse button by default) drives the construction logic with the selected
// hotbar item; the menu-item keys (1-9 and 0) select a hotbar slot directly and the wheel steps to the
// next or previous one (no wrap-around); the rotate keys (Q, Shift+Q, Shift+wheel) turn the build
// candidate; the remove key ("Attack", the right mouse button) drives the removal logic; the use key
// ("E") and the tinker key ("U") press and release the aimed part, and use also reaches aimed
// harvestables, characters and the player's own lift, and tells the player's script of each press
// and release; the movement, jump, crawl and sprint keys make the per-tick input record the host
// moves the character by; the zoom keys step the zoom (0 to 10). The view turns with the mouse; the
// aim is a ray of 7.5 m from the eye through the drawn physics world of the character (bodies
// standing or moving, joints, characters other than its own, harvestables, lifts, the ground), cast
// once a frame. The last hotbar slot holds the sledgehammer, a tool of the tool manager like the
// weld tool: once the host has it in the character's hands the build key swings it and the remove
// key guards (the tool box makes it the current tool); the one before holds the paint tool: the build key
// paints and the remove key erases; the one before that the connect tool, a tool of the tool manager too:
// the build key pressed on one part and released on another links or unlinks them. While the character sits
// in a part, keys, mouse buttons and the wheel go first, mapped by the seated key bindings, to that part.
#include "Boltvale/player/ConnectTool.h"
#include "Boltvale/player/Construction.h"
#include "Boltvale/player/Destruction.h"
#include "Boltvale/player/Inventory.h"
#include "Boltvale/player/PlayerCamera.h"
#include "Boltvale/player/ToolBox.h"
#include "Boltvale/player/Viewer.h"
#include "core/Uuid.h"
#include "core/input/InputTarget.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "physics/PhysicsTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class AudioEvent;
class Character;
class CharacterGraphics;
class ClientTool;
class ControllerBase;
class Effect;
class FirstPersonHands;
class Lift;
class PaintTool;
class Tool;
class World;
class btTransform;

class MyPlayer : public InputTarget, public Viewer {
public:
  static constexpr float kInteractionRange = 7.5f;
  static constexpr float kEyeHeight = 1.6f;
  static constexpr uint32_t kGameModeChallenge = 5, kGameModeSurvival = 14;

  explicit MyPlayer(int32_t iPlayerId);
  ~MyPlayer() override;
  MyPlayer(const MyPlayer&) = delete;
  MyPlayer& operator=(const MyPlayer&) = delete;

  void initialize();
  void shutdown();
  void preTick();
  void update(float fDt);
  void logicUpdate(float fDt);
  void frameUpdate(float fDt);
  void postTick(uint32_t uTickCount);

  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  using Viewer::onKeyPressed;
  using Viewer::onKeyReleased;
  // 0.65 while the held tool slows the character to its aiming speed.
  double getLookSensitivity() const override { return getLookSpeedFactor(); }
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;
  // An action of the key bindings, from a key, a mouse button or a wheel notch (presses), or from
  // a key or button coming up (releases); true when the player took it.
  bool onActionPressed(int iAction);
  bool onActionReleased(int iAction);
  // The movement keys count as up; jump, crawl and sprint end.
  void resetMovement();
  // The mouse look turns slower while the held tool slows the character down.
  double getLookSpeedFactor() const;
  // The mouse look's turn per mouse count: kRadiansPerCount times the "MouseSpeed" setting (1
  // without settings or without the key) times the look speed factor. Read on every move, so that
  // the options take effect at once.
  float getLookRadiansPerCount() const;

  // What the host moves the character by, sent once a frame in which ticks are due: the flags, the
  // move angle (0 right, pi/2 ahead, in the view's frame), the view yaw and pitch.
  static constexpr uint8_t kInputJump = 1, kInputCrawl = 2, kInputMoving = 4, kInputSprint = 8,
                           kInputSlowDown = 16;
  struct InputRecord {
    uint8_t uFlags = 0;
    float fMoveAngle = 0.0f;
    float fYaw = 0.0f;
    float fPitch = 0.0f;
  };
  const InputRecord& getInputRecord() const { return m_input; }
  // Before each frame's batch of ticks: the movement keys and the view into the input record.
  void updateTickInput();
  // Camera zoom steps, 0 (first person) to 10, on foot and seated.
  int32_t getFreeZoom() const { return m_iFreeZoom; }
  int32_t getSeatedZoom() const { return m_iSeatedZoom; }
  void setCameraPullback(int32_t iFree, int32_t iSeated) {
    m_iFreeZoom = iFree;
    m_iSeatedZoom = iSeated;
  }

  // The view rig. Each frame, before the look ray: on foot the free camera at the free zoom (at
  // most 4 units back); in a seat the vehicle camera at the seated zoom (at most 12), whose base
  // rotation follows the seat as the "VehicleCameraMode" setting says (1 free, 2 follow the
  // seat's heading, 3 follow the seat whole), the first-person view faster. Entering or leaving a
  // seat, or a change of the mode or the camera state, re-bases the view angles so that the view
  // does not jump.
  static constexpr int32_t kVehicleCameraFree = 1, kVehicleCameraFollow = 2, kVehicleCameraStrictFollow = 3;
  // An integer setting as the camera last read it, with the settings revision it was read at.
  struct SettingCache {
    uint64_t uRevision = ~uint64_t(0);
    int32_t iValue = 0;
  };
  PlayerCamera& getCamera() { return m_camera; }
  const PlayerCamera& getCamera() const { return m_camera; }
  bool isFirstPerson() const { return !m_bOverview && !m_camera.isThirdPerson(); }
  void updateCamera(float fDt);
  // Sitting in a camera part, the view leaves the character: it orbits the creations of the
  // character's world once every ten seconds, far enough out that their box fills the view
  // (never first person). The box grows over the creations as a box merge does: a creation
  // without blocks adds nothing, one whose box is unbounded freezes what came before it.
  struct Overview {
    Vec3 eye{0.0f};
    Vec3 centre{0.0f};
    Vec3 direction{0.0f, 1.0f, 0.0f}; // where the camera looks
    float fDistance = 0.0f;
    float fFieldOfView = 45.0f;
  };
  static Overview frameOverview(const std::vector<Aabb>& vecCreations, float fFieldOfView, float fAspect,
                                float fOrbitAngle);
  bool isOverview() const { return m_bOverview; }
  float getOrbitAngle() const { return m_fOrbitAngle; }
  // The eye lies in one of the water volumes of the cells of a world (the cells being built are
  // left out); the "UnderwaterAmbiance" effect plays while the camera's eye does in the shown world.
  static bool isUnderWater(const World* pWorld, const Vec3& eye);
  bool isCameraUnderWater() const { return m_bUnderWater; }
  const std::shared_ptr<Effect>& getUnderWaterAmbience() const { return m_pUnderWaterAmbience; }
  // An effect's shake near the character (a smooth fall-off to nothing at the radius); a weaker
  // one never lowers a running shake. Nothing while the "CameraShake" setting is 0.
  void onCameraShake(const Vec3& position, float fStrength, float fRadius);
  // Where the camera would stand and how it would be turned for the character at the free zoom.
  Vec3 getDefaultCameraPosition() const;
  Quat getDefaultCameraRotation() const;
  // 45 degrees plus 5 for each step of the "FOV" setting.
  static float getDefaultFieldOfView();
  // The free fraction of a sphere swept from start along range through the shown world's drawn
  // physics with the camera's filter; 1 when nothing is hit or there is no world.
  static float cameraSphereCast(float fRadius, const Vec3& start, const Vec3& range);
  bool isForceBuild() const { return m_bForceBuild; }
  // A script may forbid sprinting.
  void setBlockSprinting(bool bBlock) { m_bBlockSprinting = bBlock; }

  int32_t getPlayerId() const { return m_iPlayerId; }
  // The character of the player; -1 while it has none.
  int32_t getCharacterId() const;
  // The camera of the frame, from the view rig (until the first update: at the eye height above
  // the character, along the view angles).
  Mat4 getViewMatrix() const;
  float getFieldOfView() const { return m_bOverview ? m_overview.fFieldOfView : m_camera.getFieldOfView(); }
  Vec3 getPosition() const;
  // Where the look ray starts, and the way it goes (the view direction turned by the seat's
  // camera, when seated).
  Vec3 getEyePosition() const;
  Vec3 getLookDirection() const;
  // The direction of the view angles (yaw about +z, pitch), as the host turns the character.
  Vec3 getViewDirection() const;
  float getYaw() const { return float(m_dYaw); }
  float getPitch() const { return float(m_dPitch); }
  // The view angles as given (not clamped: the mouse look keeps its own limit); non-finite ones are
  // ignored.
  void setView(float fYaw, float fPitch);
  // The hands hold nothing: seated; swimming with a carried item other than the one that may be
  // carried swimming; a restricted hotbar item while swimming or as a builder character.
  bool holdsNothing() const;
  // The tool a hotbar item is held as: the tool its shape definition names, else the item itself.
  static Uuid toolTypeOf(const Uuid& item);
  // Seated in a camera part: key releases stay with the camera (the mouse still turns its view).
  bool isLockedToCamera() const;
  // The view's up vector: the side axis (of the yaw) crossed with the view direction.
  Vec3 getUpDirection() const;

  // A script may lock the controls: key, mouse button and wheel presses are then swallowed (a
  // Cancel press is remembered and told to the player's script as "client_onCancel" in the next
  // logic update), the mouse no longer turns the view; releases still reach their handlers.
  void setControlsLocked(bool bLocked) { m_bControlsLocked = bLocked; }
  bool areControlsLocked() const { return m_bControlsLocked; }
  // Whether the player's client script instance exists. Without it, as with locked controls, the
  // input is swallowed and the view follows the character.
  bool hasClientScript() const;
  bool isInputSwallowed() const { return m_bControlsLocked || !hasClientScript(); }
  // The "Character wind" loop, heard louder the faster the character moves; null before
  // initialize, after shutdown and without the audio manager.
  const std::shared_ptr<AudioEvent>& getWindSound() const { return m_pWindSound; }
  // The raw mouse movement of this frame (pixels), until its postTick.
  double getMouseDeltaX() const { return m_dMouseDx; }
  double getMouseDeltaY() const { return m_dMouseDy; }

  // The aim: the nearest hit of the ray from the eye within the interaction range, past the
  // player's own character.
  RaycastResult raycast() const;
  // The ray from origin to origin + direction through the drawn physics of a world, past the
  // given character (none for null). Nothing is hit in a world without physics, nor by a ray that
  // has no length or is not finite.
  static RaycastResult raycast(const Vec3& origin, const Vec3& direction, uint16_t uWorldId,
                               const Character* pIgnored = nullptr);
  // This frame's aim, cast once by update; what the logic update builds and removes with.
  const RaycastResult& getLookTarget() const { return m_lookTarget; }

  // The use and tinker keys' states: idle, pressed this frame, held, released this frame.
  static constexpr int32_t kButtonIdle = 0, kButtonPressed = 1, kButtonHeld = 2, kButtonReleased = 3;
  int32_t getUseState() const { return m_iUseState; }
  int32_t getTinkerState() const { return m_iTinkerState; }
  // The part whose use or tinker is held; -1 for none.
  int32_t getInteractedId() const { return m_iInteractedId; }
  int32_t getTinkeredId() const { return m_iTinkeredId; }
  // Once a frame after the look ray (update): a press uses (or tinkers with) the aimed part when it
  // agrees: the part of an aimed shape, or for use the part an aimed suspension or piston hosts. The
  // part is let go (its release) once the key is released or the aim leaves its shape, at once
  // for a joint's part; a part that went meanwhile is forgotten. A use press or release is told
  // to the player's script ("client_onInteract"); a use press also reaches an aimed harvestable
  // or character that agrees (their scripts' "client_onInteract"), and on the player's own lift
  // opens the lift window (not in survival, and never in a challenge). Nothing starts while the
  // hands carry something.
  void updateUse(const RaycastResult& target);
  void updateTinker(const RaycastResult& target);
  // A use press on a bearing that a part drives: that part's use through the joint, when it
  // agrees. Never takes the press from the other uses.
  bool interactThroughJoint(const RaycastResult& target);
  // What the player holds, as the host hears it: the player's carry tool while the inventory says
  // the hands carry something (the nil item when it has none), else the selected hotbar item.
  struct HeldItem {
    Uuid uuid;
    uint32_t uInstance = 0xFFFFFFFFu;
  };
  HeldItem getHeldItem() const;
  // A tool held in place of the hotbar's item until cleared (an empty pointer), when the tool lets
  // itself be taken (its canEquip); a tool of another player is refused with an assertion.
  void forceTool(const std::shared_ptr<Tool>& pTool);
  const std::shared_ptr<Tool>& getForcedTool() const { return m_pForcedTool; }
  // A creation the host built for this player but could not stand on its lift (import result 2):
  // the player's mode tool (the tool manager's for the game mode) is taken into the hands to place
  // it, and a mode tool's script is handed the creation's bodies ("client_onForceTool", one array
  // of bodies). Nothing while the body is unknown here; a missing tool or script is asserted.
  void takeImportedCreation(int32_t iBodyId);
  // Asks for a tool to be held by its id, at the start of the next update: a tool the tool manager
  // knows is forced and, when sEvent is not empty, sent that tool event (the handbook window
  // equips the book with "equip_use" while another item is held). Any thread.
  void queueEquip(int32_t iToolId, std::string sEvent);
  size_t getQueuedEquipCount() const;
  // Tells the host the held item when it differs from what the host last heard (once per frame,
  // from update).
  void updateHeldItem();
  // The equipped implementation of the tool the character holds (null when it holds no tool, or
  // its tool has no implementation here or is not equipped). Taken by update, before the frame's
  // tasks, so that the shown world's physics task may read it while they run.
  const std::shared_ptr<ClientTool>& getEquippedTool() const { return m_pEquippedTool; }
  // The lift the player owns; null for none.
  std::shared_ptr<Lift> getOwnedLift() const;
  bool isCharacterDowned() const;
  // An exclusive window opened: the build and remove keys count as never pressed (what they were
  // doing stops without a build or a removal), a use or tinker that is down is released.
  void releaseHeldActions();
  // The end of a frame's button handling: a press becomes held (or released, when the key came up
  // in the same frame), a release becomes idle.
  void endButtonFrame();

  // The hotbar and its selection are the inventory's; the player puts items on it and selects.
  void setHotbarItem(int32_t iSlot, const Uuid& uuid);
  // The item of a hotbar slot; the nil uuid for an empty slot or one out of range. With the limited
  // inventory it is what the player's container holds in the slot (what the host builds from and
  // the HUD shows), else the creative hotbar's item kind.
  Uuid getHotbarItem(int32_t iSlot) const;
  void selectHotbarSlot(int32_t iSlot);
  // Once a frame: with the limited inventory the build logic holds what the selected slot holds now.
  void followHotbarSlot();
  // The hotbar row 0-2 the slots show (unlimited inventory); the held item follows it. False for a
  // row out of range or the row already shown.
  bool selectHotbarRow(int32_t iRow);
  // The slot selected last (the inventory's requested slot, applied at the next update).
  int32_t getSelectedSlot() const { return int32_t(m_inventory.getRequestedSlot()); }
  // The graphics of the player's own character, which the player drives (pose, frame, post-tick)
  // where the character manager drives the others'; null while it has none.
  std::shared_ptr<CharacterGraphics> getOwnGraphics() const;
  // The first-person arms, hands and held tool (made by initialize; drawn while the camera is
  // first person and a hand tool or an animation plays).
  const std::shared_ptr<FirstPersonHands>& getHands() const { return m_pHands; }
  Construction& getConstruction() { return m_construction; }
  // The player's containers and the hotbar selection (slot and row) they are read with.
  Inventory& getInventory() { return m_inventory; }
  const Inventory& getInventory() const { return m_inventory; }
  Destruction& getDestruction() { return m_destruction; }
  // The current tool: the implementation of the held tool, as the host last put it in the hands
  // (or a forced one).
  const ToolBox& getToolBox() const { return m_toolBox; }
  // The local player's own paint tool (its implementation); empty before the host made it.
  std::shared_ptr<PaintTool> getPaintTool() const;
  // The implementation of the player's own connect tool; an idle one that holds nothing while the
  // player has none.
  ConnectTool& getConnectTool();
  // The hotbar slot that holds the connect tool, and the item it is held as.
  static constexpr int32_t kConnectToolSlot = 7;
  static const Uuid kConnectToolItem;
  // The hotbar slot that holds the paint tool, and the item it is held as (the paint tool's type).
  static constexpr int32_t kPaintToolSlot = 8;
  static const Uuid kPaintToolItem;
  // The hotbar slot that holds the sledgehammer.
  static constexpr int32_t kSledgehammerSlot = 9;

  // The part an aim points at: the part of the aimed shape, or (bJoints) the part that an aimed
  // suspension or piston hosts.
  static std::shared_ptr<ControllerBase> aimedPart(const RaycastResult& target, bool bJoints);
  std::shared_ptr<Character> getCharacter() const;
  // The character for a use that ends within the caller's scope: borrowed from the running frame
  // pass (which holds it), else looked up and kept in `hold`. The frame's hot paths take it so,
  // without the two atomic steps of a shared reference each time.
  Character* characterFor(std::shared_ptr<Character>& hold) const;

private:
  // The player's character as a frame pass (preTick, update, logicUpdate, frameUpdate) found it on
  // entry, for that pass on its own thread: a pass asks for the character many times and nothing in
  // it gives the player another one, so its look-ups are made once. Passes nest; the innermost
  // one's answers hold.
  class FrameLookups {
  public:
    explicit FrameLookups(const MyPlayer& player);
    ~FrameLookups();
    FrameLookups(const FrameLookups&) = delete;
    FrameLookups& operator=(const FrameLookups&) = delete;
    // The innermost pass of this player on the calling thread, or null.
    static const FrameLookups* of(const MyPlayer& player);

    const MyPlayer* m_pOwner;
    int32_t m_iCharacterId = -1;
    std::shared_ptr<Character> m_pCharacter;
    const FrameLookups* m_pOuter;
  };
  int32_t lookUpCharacterId() const;

  void reportHeldItem(const HeldItem& held);
  // Build and removal stop without building or removing; a use or tinker that is down is released
  // (a use is left alone with bKeepUse: a tumbling character keeps holding what it uses).
  void cancelActions(bool bKeepUse = false);
  // The view angles from the character when it is new or the input is swallowed, then the view
  // into the character: a script that turns the character turns the view.
  void followCharacterView();
  // The wind loop at the character, its "velocity" the character's speed.
  void updateWindSound();
  // A hotbar slot chosen by a key or the wheel: a different slot is selected and what the build and
  // remove keys were doing stops.
  void requestHotbarSlot(int32_t iSlot);
  // The Logbook action: in a survival game (or a custom game on survival content) the player's
  // logbook tool is taken into the hands, whose script opens the logbook; the open exclusive
  // window closes first. Nothing without a character or while carrying.
  void openLogbook();
  // The Reset action: in a challenge or the challenge builder whose game script keeps a limited
  // inventory, the host's game script starts the level again ("server_onReset").
  void requestReset() const;
  // The player script's "client_onInteract" with the character and whether the key went down.
  void queuePlayerInteract(bool bPressed) const;
  // One of the character's hand-tool events (a build's 1 or 2, a removal's 3 to 6) for every machine.
  void sendCharacterEvent(uint8_t uEvent) const;
  // A player script callback without arguments, when the script's class has it.
  void queuePlayerCallback(const char* szName) const;
  // While the controls are locked: true (the press is swallowed), remembering a Cancel press.
  bool swallowLocked(int iAction);
  // The part the player's character sits in (a seat, a driver's seat, a camera seat), if any.
  std::shared_ptr<ControllerBase> getSeat() const;
  // A seated input's action code given to that part, or to the kinematic harvestable the character
  // sits on; true when it took it (the player's own handling is then skipped).
  bool giveSeatedAction(int iAction, bool bRelease) const;
  // Lets the held part go unless the aim is still on its shape and the key still down.
  void releaseCheck(int32_t& iHeldId, int32_t iState, const RaycastResult& target, bool bTinker);
  std::shared_ptr<ClientTool> findEquippedTool() const;
  // The tool box follows each change of the character's held item.
  void followHeldTool();
  // The camera's helpers: the seat's world frame as the frame draws it (false on foot, or in a
  // camera part), the base rotation a seat asks for in a mode (and the up axis it measures the eye
  // along), the rig's inputs for the character, the re-basing of the view angles, and the rig's
  // sphere cast.
  bool seatTransform(btTransform& out) const;
  static bool seatTransform(ControllerBase* pSeat, btTransform& out);
  glm::quat seatReference(const btTransform& seat, int32_t iMode, Vec3& upAxis) const;
  PlayerCamera::Inputs cameraInputs(const Character* pCharacter, float fDt, float fDefaultFieldOfView) const;
  void updateSeatTransition(ControllerBase* pSeat, int32_t iVehicleCameraMode);
  void updateCameraPartView(float fDt, const Character& character);
  void updateUnderWater(const Character* pCharacter);
  // The character's own body, and the body of the part it sits in, never stop its camera: a seated
  // character sits inside its seat, where every cast would start in it.
  static float castSphere(const Vec3& from, const Vec3& vector, uint16_t uWorldId, const Character* pIgnored);

  int32_t m_iPlayerId;
  std::shared_ptr<ClientTool> m_pEquippedTool;
  std::shared_ptr<Tool> m_pForcedTool;
  mutable std::mutex m_equipMutex;
  std::deque<std::pair<int32_t, std::string>> m_deqEquips;
  // Set with the queue's lock held once something is queued; cleared when update takes the queue.
  std::atomic<bool> m_bEquipsQueued{false};
  std::shared_ptr<FirstPersonHands> m_pHands;
  Vec3 m_lastCharacterVelocity{0.0f};
  PlayerCamera m_camera;
  bool m_bCameraUpdated = false;
  bool m_bOverview = false;
  Overview m_overview;
  float m_fOrbitAngle = 0.0f;
  std::shared_ptr<Effect> m_pUnderWaterAmbience;
  bool m_bUnderWater = false;
  bool m_bSeatedCache = false;
  int32_t m_iLastVehicleCameraMode = 0;
  SettingCache m_vehicleCameraModeSetting;
  SettingCache m_fieldOfViewSetting;
  uint8_t m_uLastCameraState = PlayerCamera::kStateDefault;
  Inventory m_inventory;
  Construction m_construction;
  Destruction m_destruction;
  ToolBox m_toolBox;
  HeldItem m_seenHeldItem;
  ConnectTool m_idleConnectTool;
  // Build key edges seen on the main thread, taken by the logic update.
  std::atomic<bool> m_bBuildDown{false};
  std::atomic<bool> m_bBuildPressed{false};
  std::atomic<bool> m_bBuildReleased{false};
  std::atomic<bool> m_bHeldItemChanged{false};
  // Remove key edges, the same way.
  std::atomic<bool> m_bRemoveDown{false};
  std::atomic<bool> m_bRemovePressed{false};
  std::atomic<bool> m_bRemoveReleased{false};
  // Use and tinker (main thread): the key states, a release that came in the frame of its press,
  // and the parts held.
  int32_t m_iUseState = kButtonIdle;
  int32_t m_iTinkerState = kButtonIdle;
  bool m_bUseReleaseLate = false;
  bool m_bTinkerReleaseLate = false;
  int32_t m_iInteractedId = -1;
  int32_t m_iTinkeredId = -1;
  RaycastResult m_lookTarget;
  // What the host last heard the player holds, and for which character.
  HeldItem m_sentHeldItem;
  int32_t m_iSentCharacterId = -1;
  // The character the view last followed: another one takes the view from its own angles.
  int32_t m_iSeenCharacterId = -1;
  std::shared_ptr<AudioEvent> m_pWindSound;
  bool m_bWasDowned = false;
  bool m_bControlsLocked = false;
  double m_dMouseDx = 0.0, m_dMouseDy = 0.0;
  std::atomic<bool> m_bCancelRequested{false};
  // Main thread: the movement keys (forward, backward, left, right) and the input record.
  InputRecord m_input;
  bool m_bSprintHeld = false;
  bool m_bBlockSprinting = false;
  bool m_bForceBuild = false;
  int32_t m_iFreeZoom = 0;
  int32_t m_iSeatedZoom = 5;
  // A rotation step of the candidate and a reload, taken by the logic update.
  std::atomic<bool> m_bRotateRequested{false};
  std::atomic<bool> m_bRotateBackward{false};
  std::atomic<bool> m_bReloadRequested{false};
};

extern MyPlayer* g_rigworkMyPlayer;
