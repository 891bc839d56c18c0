#pragma once
// The connect tool as a client tool of the kind "connect": the primary button pressed over a
// connection point (the controller of an interactable part, or a bearing) selects it (a part that
// can be neither parent nor child is never selected) and narrows the points to those of its
// creation it could link with; released over another of them, the two are linked (parent to
// child, whichever way the parts accept and have room for) or, when already linked, unlinked. A
// bearing a controller drives can be dragged to another free bearing (the drive moves there) or
// onto nothing (it is let go). The secondary button pressed and released over a driven bearing
// reverses its turning direction. The hovered point is the one nearest the look ray, within 0.125
// units of it and ahead of its start within the ray's length; a controller wins a tie with a
// bearing. Nothing is linked here: every change is a connect request the host checks and applies.
//
// Each frame of the local player's tool runs its steps in order: the point lists are refreshed,
// the hovered point is picked along this frame's ray, then the buttons are handled against that
// pick (so a press selects what the player sees hovered in the same frame).
//
// Every machine's connect tool plays the tool's events ("use_idle" on a selection, "use_connect",
// "use_disconnect" and "idle" as it ends, the "rotate_*" turn of a reversal) in its third-person
// machine, the local one also in first person, with the equip sounds; only the local tool reads
// input, plays the selection sounds, shows the hints over a driven bearing and uses a driven
// bearing's part through it. Main thread, or the game instance's task while the main thread waits
// for it.
//
// While the local player holds it, every point it may pick is marked in the world each frame
// (submitRender, main thread): a bearing by a plate whose picture says whether and which way a part
// turns it, a part by a ring sprite (larger and in its highlight colour while hovered as a valid
// target), a part a seat drives by its number in the seat's list, every marked part by lines to its
// children, and the selection by a line to what is hovered or, with nothing hovered, to two units in
// front of the eye. A bearing's plate takes the bearing's own colours (or, driven, its part's). The
// markers stand on their bodies' GPU transforms, so they move with them; the lines go into the
// build visualisation's line list, which draws them.
#include "Boltvale/player/ClientTool.h"
#include "core/Uuid.h"
#include "core/math/Vec3.h"
#include "renderer/BillboardBatch.h"
#include "renderer/VisualizationInstanceBatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioEvent;
class Client2ServerEvents;
class ControllerBase;
class Joint;
class ToolManagerBase;

class ConnectTool : public ClientTool {
public:
  // Connect request flags: the child is a controller; the child is a joint; connect; disconnect;
  // reverse the direction the parent turns the child joint.
  static constexpr uint8_t kChildController = 0x01, kChildJoint = 0x02, kConnect = 0x10, kDisconnect = 0x20,
                           kReverse = 0x40;
  static constexpr float kPickDistance2 = 0.015625f; // 0.125 units, squared
  // Seconds into a held selection after which the idle sound starts.
  static constexpr float kIdleSoundAfter = 6.14f;
  // The item the hotbar holds the tool as (its tool kind).
  static const Uuid kItem;

  // A state of a machine: its name, its animation, the state after it, its own blend time into
  // that state (negative: the state's default), and whether it loops whatever its animation says
  // (the others loop as their animation was loaded).
  struct StateRow {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    float fBlendTime;
    bool bLooping;
  };
  static const std::array<StateRow, 6> kTpStates;
  // Besides the sprint's three (addFpSequence).
  static const std::array<StateRow, 10> kFpStates;
  // The third-person movement slots the tool sets, from "idle" on (the swimming ones keep what they
  // hold).
  static const std::array<const char*, 14> kMovement;

  // What the buttons did this frame: the create (primary) and attack (secondary) input handled.
  struct Handled {
    bool bCreate = false;
    bool bAttack = false;
    bool operator==(const Handled&) const = default;
  };

  ConnectTool();
  ~ConnectTool() override;
  // The base's, then the working ids reset and the loop and idle sounds made.
  void initialize(const std::shared_ptr<Tool>& pTool) override;
  // Both sounds released.
  void onDestroy(bool bUnloadOnly) override;
  // The idle sound of a long-held selection (local tool only).
  void tick(float fDt) override;
  // Both machines' fades, after the models and lengths the loading owed.
  void update(float fDt) override;
  // The hints over a hovered driven bearing and the loop sound's place (local active tool only).
  void render() override;
  // "equip" builds the states and gives the models; every event picks its state in the machines.
  // Always answers true.
  bool onAction(const std::string& sName, bool bFromServer) override;
  // The buttons of this frame with the local player's look ray in its character's world (step).
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;
  // The buttons (0 idle, 1 pressed this frame, 2 held, 3 released this frame) and the look ray
  // (start, vector) in the player's world.
  Handled onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                           const Vec3& rayVector, uint16_t uWorldId);
  // Put away: the selection and the point lists go, the loop sound stops, the markers are hidden.
  void deactivate() override;
  // The markers and lines of this frame (local active tool only).
  void submitRender(float fDt) override;
  static constexpr const char* kBearingMarker = "$GAME_DATA/Mesh/bearing_connect.rend";
  const VisualizationInstanceBatch& getBearingMarkers() const { return m_bearingMarkers; }
  const BillboardBatch& getPartMarkers() const { return m_partMarkers; }
  const BillboardBatch& getBadges() const { return m_badges; }
  // The use key over a hovered driven bearing uses its driving part through it (when the part lets
  // the local character). Always answers false.
  bool interactThroughJoint();

  int32_t getSelectedController() const { return m_iSelectedController; }
  int32_t getSelectedJoint() const { return m_iSelectedJoint; }
  int32_t getHoveredController() const { return m_iHoveredController; }
  int32_t getHoveredJoint() const { return m_iHoveredJoint; }
  const std::vector<uint32_t>& getCandidateControllers() const { return m_working.vecCandidateControllers; }
  const std::vector<uint32_t>& getCandidateJoints() const { return m_working.vecCandidateJoints; }
  bool areFpAnimationsReady() const { return m_bFpAnimationsReady; }
  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }
  // Where the tool's events go: the host (sendEvent) when unset.
  void setEventSink(std::function<void(const std::string&)> fnSink) { m_fnEventSink = std::move(fnSink); }
  void sendEvent(const std::string& sName) const override;
  // The hint lines for a hovered point this frame (each: nothing, a key's glyph, what it does):
  // over a driven bearing the reversal's, and the use's when its part lets the local character.
  static std::vector<std::vector<std::string>> hintsFor(const Joint* pHovered, bool bCharacterUsable);
  // Loads each of the tool's renderable files once a run so that the cache holds them; a file not
  // shipped is logged and skipped. Answers how many loaded (0 after the first call).
  static size_t preloadRenderables();

  // Where a part's point is: its shape's place in its body's drawn frame.
  static bool controllerPoint(const ControllerBase& controller, Vec3& out);
  // Where a bearing's point is: an eighth of a unit behind the centre of its cell on body A, along
  // its axis, in body A's drawn frame; false without body A.
  static bool jointPoint(const Joint& joint, Vec3& out);

private:
  struct Frame {
    std::vector<uint32_t> vecAllControllers, vecAllJoints;
    Vec3 rayStart{0.0f}, rayEnd{0.0f};
    std::vector<uint32_t> vecCandidateJoints, vecCandidateControllers;
  };

  bool isLocal() const;
  void buildTpStates();
  void buildFpStates();
  void refreshPoints();
  void pickHover(uint16_t uWorldId);
  void computeCandidates();
  bool bearingRule();
  void generalRelease();
  void toggleDirection();
  void connectToJoint(uint32_t uController, uint32_t uJoint);
  void pairRule(uint32_t uA, uint32_t uB);
  void link(const ControllerBase& parent, const ControllerBase& child);
  void queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild);
  bool hasSelection() const { return m_iSelectedJoint > 0 || m_iSelectedController > 0; }
  // A one-shot sound at a point, in the tool's world or in every world.
  void playAt(const char* szEvent, const Vec3& position, bool bInToolWorld) const;
  void playAtOwner(const char* szEvent) const;
  // The point sounds of the local tool follow: a quarter ahead and a quarter right of the eye's
  // character.
  Vec3 soundPoint() const;
  uint16_t toolWorld() const;
  void startLoopSound();
  void stopLoopSound();
  bool makeMarkers();
  void hideMarkers();
  void releaseMarkers();
  void addBearingMarkers();
  void addPartMarkers();
  void addSelectionLine();
  bool validBearingTarget(const Joint& joint) const;
  bool validPartTarget(const ControllerBase& hovered) const;
  void addLine(const Vec3& from, const Vec3& to, uint32_t uColour);

  Frame m_working;
  int32_t m_iPrimaryState = 0, m_iSecondaryState = 0;
  int32_t m_iSelectedJoint = -1, m_iSelectedController = -1;
  int32_t m_iHoveredJoint = -1, m_iHoveredController = -1;
  int32_t m_iPressedJoint = -1;
  Client2ServerEvents* m_pQueues = nullptr;
  std::function<void(const std::string&)> m_fnEventSink;
  std::shared_ptr<AudioEvent> m_pLoopSound;
  std::shared_ptr<AudioEvent> m_pIdleSound;
  bool m_bFpAnimationsReady = false;
  uint16_t m_uWorldId = 0xFFFE; // the world of this frame's look ray
  VisualizationInstanceBatch m_bearingMarkers;
  BillboardBatch m_partMarkers, m_badges;
  TextureResource* m_pBearingTextures = nullptr;
  TextureResource* m_pPartTexture = nullptr;
  TextureResource* m_pBadgeTextures = nullptr;
  bool m_bMarkersMade = false;
};

// Every tool definition of the kind "connect" (ToolManagerBase::kindOf) gets a ConnectTool for each
// of its tools; the tool's models are preloaded when any does. Answers how many kinds it
// registered.
size_t registerConnectTools(ToolManagerBase& tools);
