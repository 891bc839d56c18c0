#pragma once
// The base of the implementations that run a tool on this machine (the kinds come with the local
// player's tools): bound weakly to its tool, equipped by "equip" and unequipped by "unequip", made
// current by the tool box (activate, deactivate). Every other operation does nothing here; a kind
// overrides what it uses and runs this base's onAction first. Each tool animates its owner's
// character through its third-person machine and, for the local player's tool, the first-person
// hands through its first-person machine. Main thread, or the game instance's task while the main
// thread waits for it; onPhysicsStep alone runs in the shown world's physics task.
#include "Boltvale/player/ToolAnimationMachine.h"
#include "core/math/MathTypes.h"
#include "gameplay/IToolImpl.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedCharacter;
class Character;
class Tool;
struct MovementAnimationOutputs;

class ClientTool : public IToolImpl {
public:
  ClientTool() : m_tpMachine(*this), m_fpMachine(*this) {}
  ~ClientTool() override = default;
  void initialize(const std::shared_ptr<Tool>& pTool) override { m_wpTool = pTool; }
  void onDestroy(bool /*bUnloadOnly*/) override {}
  void tick(float /*fDt*/) override {}
  void update(float /*fDt*/) override {}
  void render() override {}
  // "equip" and "unequip" (exactly these, case and all) set and clear the equipped flag and are
  // taken; any other name is left to the kind (false).
  bool onAction(const std::string& sName, bool bFromServer) override;
  bool isEquipped() const override { return m_bEquipped; }
  // Before each physics step of the shown world, with the step's seconds, while this is the local
  // player's equipped tool. Runs in that world's physics task, beside the logic task and the
  // frame: a kind touches only state of its own here (never the script, the tool manager or the
  // player), and the base does nothing.
  virtual void onPhysicsStep(float /*fStepSeconds*/) {}

  // Empty once the tool is gone: the implementation never keeps it alive.
  std::shared_ptr<Tool> getTool() const { return m_wpTool.lock(); }
  // A create-rotation step while this is the current tool: true when the tool took it (the
  // candidate then does not turn). A reload: true when the tool took it.
  virtual bool onToggle(bool /*bBackwards*/) { return true; }
  virtual bool onReload() { return false; }
  // Once a tick while this is the local player's equipped tool, with the Create (primary) and
  // Attack (secondary) button states (0 idle, 1 pressed this frame, 2 held, 3 released this
  // frame): tookOver keeps the player's own building from the input this frame, and
  // suppressDestruction its removal. A kind that takes no input here answers neither.
  struct EquippedUpdate {
    bool bTookOver = false;
    bool bSuppressDestruction = false;
  };
  virtual EquippedUpdate onEquippedUpdate(int32_t /*iSecondaryState*/, int32_t /*iPrimaryState*/,
                                          bool /*bForceBuild*/, float /*fDt*/) {
    return {};
  }
  // Whether the local player may take the tool into the hands now.
  virtual bool canEquip() { return true; }
  // Taken into the hands while the owner sits: a kind that shows something on equip does so here
  // too (the seated character plays no equip); the base does nothing.
  virtual void equipWhileSeated() {}
  // Values the tool sets as it likes and the local player reads: sprinting forbidden, the
  // crosshair's spread and opacity.
  bool blocksSprint() const { return m_bBlockSprint; }
  void setBlockSprint(bool bBlock) { m_bBlockSprint = bBlock; }
  float getDispersionFraction() const { return m_fDispersionFraction; }
  void setDispersionFraction(float f) { m_fDispersionFraction = f; }
  float getCrossHairAlpha() const { return m_fCrossHairAlpha; }
  void setCrossHairAlpha(float f) { m_fCrossHairAlpha = f; }

  // The tool box makes a tool the local player's current one and stops it being so; a kind that
  // keeps something in flight drops it on deactivate.
  virtual void activate() { m_bActive = true; }
  // Once a frame on the main thread, before the frame is drawn, for the local player's held tool:
  // what the tool shows in the world (markers, lines). The base shows nothing.
  virtual void submitRender(float /*fDt*/) {}
  virtual void deactivate() { m_bActive = false; }
  bool isActive() const { return m_bActive; }

  // Asks the host to play the named action of this tool on every machine: each one's tool manager
  // hands it back to onAction(name, true), this machine's too (only once it has come back).
  virtual void sendEvent(const std::string& sName) const;
  // The tool's owner is this machine's player (false, with an assertion, once the tool is gone).
  bool isLocalPlayerTool() const;
  // The owner's character's stance and movement (false without a character).
  bool isCrouching() const;
  bool isSprinting() const;
  bool isOnGround() const;
  // The owner character's movement weights and times as its drawing blends them; null without one.
  const MovementAnimationOutputs* getMovementBlendState() const;

  // A state for an animation of the owner's character (its duration and looping from the
  // animation), or of the first-person hands; the default state when there is no such animation.
  ToolAnimationState makeTpAnimationState(const std::string& sAnimation) const;
  ToolAnimationState makeFpAnimationState(const std::string& sAnimation) const;
  // Plays one animation of the owner's character (taken while the character holds this tool), or
  // of the first-person hands while they show this tool.
  void updateAnimation(const std::string& sAnimation, float fTime, float fWeight) const;
  void updateFpAnimation(const std::string& sAnimation, float fTime, float fWeight, bool bLooping) const;
  // The models of the tool: on the owner's character while it holds this tool (third person), and
  // in the first-person hands for the local player's tool. A path that does not load is logged by
  // the loader and leaves its slot empty.
  void setTpRenderables(const std::vector<std::string>& vecPaths) const;
  void setFpRenderables(const std::vector<std::string>& vecPaths) const;
  // The colour of the tool's models: on the owner's character (its held-item slots), and in the
  // first-person hands of the local player's tool while they show this tool.
  void setTpColor(const Vec4& colour) const;
  void setFpColor(const Vec4& colour) const;
  // The third-person models given as setTpRenderables does, and given again once the owner's
  // character is seen holding this tool when it did not yet: a pick-up event can come before the
  // character's held item, and the character takes only its held tool's models.
  void giveTpRenderables(const std::vector<std::string>& vecPaths);
  // The owner's character plays this very tool.
  bool isHeldByOwnerCharacter() const;
  // Once a frame before the machines run: models still owed to the character are given, and each
  // state made before its animation was loaded (no length yet) takes the animation's length once
  // it is there (a pick-up's models load after its states are made; without this a state would
  // hand over at once). With bTakeLooping a state not marked looping takes the animation's flag.
  void catchUpLoadedAnimations(bool bTakeLooping);
  // Whether the local player's character is of the builder-bot kind (whose own models the tools
  // then take).
  static bool isLocalBuilderBot();
  // The animation a movement slot of the third-person "idle" plays ("idle", "runFwd", ... "swimBwd",
  // case and all); another name is warned of and stores nothing.
  void setMovementAnimation(const std::string& sSlot, const std::string& sAnimation);
  // The movement slots played by how the owner's character moves, scaled by fWeight; fTime is the
  // time spent in "idle" (its relaxed idle takes over after 6 s).
  void updateMovementAnimation(float fTime, float fWeight) const;
  // Once a frame from a kind's update: the machines' fades and hand-overs, played.
  void updateTpAnimations(float fDt) { m_tpMachine.updateThirdPerson(fDt); }
  void updateFpAnimations(float fDt) { m_fpMachine.updateFirstPerson(fDt); }
  // The first-person machine into its sprint states while the owner sprints, and out of them.
  void updateSprintState();
  ToolAnimationMachine& getTpMachine() { return m_tpMachine; }
  ToolAnimationMachine& getFpMachine() { return m_fpMachine; }

  // The owner player's character and its drawing (null without them).
  std::shared_ptr<Character> ownerCharacter() const;
  AnimatedCharacter* ownerAnimated() const;

  // What the tool's script asks of the view while the tool is held: the interaction text hidden,
  // and a third-person camera (distance and offset in metres, field of view in degrees, weight in
  // [0, 1]) that the local player's camera blends in by the weight. The override holds while it is
  // renewed; a tool no longer held lets it go.
  bool isInteractionTextSuppressed() const { return m_bInteractionTextSuppressed; }
  void setInteractionTextSuppressed(bool bSuppressed) { m_bInteractionTextSuppressed = bSuppressed; }
  struct CameraOverride {
    float fDistance = 0.0f;
    float fFieldOfView = 45.0f;
    Vec3 offset{0.0f};
    float fWeight = 0.0f;
  };
  void updateCamera(float fDistance, float fFieldOfView, const Vec3& offset, float fWeight) {
    m_camera = CameraOverride{fDistance, fFieldOfView, offset, std::clamp(fWeight, 0.0f, 1.0f)};
  }
  const CameraOverride& getCameraOverride() const { return m_camera; }

private:
  ToolAnimationMachine m_tpMachine;
  ToolAnimationMachine m_fpMachine;
  std::weak_ptr<Tool> m_wpTool;
  bool m_bEquipped = false;
  bool m_bActive = false;
  bool m_bBlockSprint = false;
  bool m_bInteractionTextSuppressed = false;
  CameraOverride m_camera;
  std::vector<std::string> m_vecOwedTpRenderables;
  float m_fDispersionFraction = 0.0f;
  float m_fCrossHairAlpha = 1.0f;
};
