#pragma once
// The paint tool as a client tool: the primary button paints the aimed part, joint or character
// with the tool's colour; on a block the press starts a box of cells across the face that was hit,
// the drag moves its far corner (16 cells per axis at most, 64 for the builder character) and the
// release paints the box. The secondary button does the same with colour 0, which erases (the host
// gives each object its default colour back). Pressing both cancels both. The toggle key opens the
// colour picker (40 swatches); the reload key plays the reload take.
//
// Nothing is painted here: every paint is a request the host checks and applies, and beside it a
// paint effect record (MessageManager::Paint) that every machine, this one too, plays as the paint
// or erase sound and, for paint, puffs of smoke in the paint's colour over the box. The colour
// lives in the tool's network data (PaintToolNetworkData): a pick writes it and marks it for the
// host, which hands it to every machine; a colour that changes fades the model's colour over.
// Tool events (paint, erase, idle_select, idle, reload, open, pick, equip, unequip and the sprint
// ones) go to the host and come back to onAction on every machine: the third-person take there,
// the first-person one here. Only the local player's paint tool reads input, writes the hover and
// selection boxes of the visualisation and sends requests. Main thread, or the game instance's task
// while the main thread waits for it.
#include "Boltvale/player/ClientTool.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "gameplay/Tool.h"

#include <LinearMath/btTransform.h>
#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BitStream;
class Character;
class Client2ServerEvents;
class GuiInterface;
class MessageManager;
class ToolManagerBase;
struct RaycastResult;

// The paint tool's replicated data: its colour (red in the lowest byte, then green, blue, alpha).
class PaintToolNetworkData : public IToolNetworkData {
public:
  void write(BitStream& stream) const override;
  // A colour that differs from the one held runs the change callback with the new one.
  void read(BitStream& stream) override;
  uint32_t getColor() const { return m_uColor; }
  void setColor(uint32_t uColor) { m_uColor = uColor; }
  void setChangeCallback(std::function<void(uint32_t)> callback) { m_onChanged = std::move(callback); }

private:
  uint32_t m_uColor = 0xFFEEEEEEu;
  std::function<void(uint32_t)> m_onChanged;
};

class PaintTool : public ClientTool {
public:
  static constexpr uint32_t kDefaultColor = 0xFFEEEEEEu;
  // Cells a box reaches from its first cell per axis.
  static constexpr int32_t kBoxReach = 15, kBuilderBoxReach = 63;
  static constexpr const char* kColorGrid = "ColorGrid";
  static constexpr const char* kSmokeParticles = "paint_smoke";
  // The swatches of the picker in grid order: a grey and nine hues a row, light to dark.
  static const std::array<uint32_t, 40> kPalette;

  // A state of both machines: its name, its animation, the state after it, whether it always
  // loops (the others loop as their animation was loaded) and its own blend time.
  struct StateRow {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    bool bAlwaysLooping;
    float fBlendTime;
  };
  static const std::array<StateRow, 9> kStates;
  // The third-person movement slots the paint tool sets, from "idle" on (the swimming ones keep
  // what they hold).
  static const std::array<const char*, 14> kMovement;

  struct BlockSelection {
    int32_t iBodyId = -1; // below 1: none
    Vec3 startPoint{0.0f};
    Vec3i axis{0, 0, 0};
    Vec3i startCell{0, 0, 0};
    Vec3i endCell{0, 0, 0};
    bool isActive() const { return iBodyId >= 1; }
    // The box of cells between the two corners, both included: its low corner and its size.
    Vec3i low() const;
    Vec3i size() const;
  };

  ~PaintTool() override;
  // Follows the tool's network data (reported when missing: the tool then keeps its own colour).
  void initialize(const std::shared_ptr<Tool>& pTool) override;
  // The boxes of the local tool, the model's faded colour, the fade's clock.
  void tick(float fDt) override;
  // Both machines' fades (after the models and lengths the loading owed).
  void update(float fDt) override;
  // The bodies' world matrices the boxes and the drag use; a tool put away drops its boxes.
  void render() override;
  // "equip" builds the states and gives the models; every event picks its state in both machines.
  // Always answers false.
  bool onAction(const std::string& sName, bool bFromServer) override;
  // The buttons of this frame with the local player's look target (step).
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;
  // The same with the look target given: the paint step, the erase step, the hover. Takes the
  // buttons and the removal every frame.
  EquippedUpdate step(int32_t iSecondaryState, int32_t iPrimaryState, const RaycastResult& lookTarget);
  // Opens the colour picker unless a button is in use. Always true.
  bool onToggle(bool bBackwards) override;
  // The reload take, unless a button is in use. Always true.
  bool onReload() override;
  void deactivate() override;

  // The picker's grid callback (index 0 to 39; any other is ignored) and its close callback.
  // The picker lives on in the GUI manager's list after the tool goes: both reach the tool by its
  // id, and do nothing once it is gone.
  void onColorPicked(int32_t iIndex);
  static void onColorPicked(int32_t iToolId, int32_t iIndex);
  static void onColorPickerClosed(int32_t iToolId);
  // The paint tool implementation of the tool with that id; null when there is none.
  static std::shared_ptr<PaintTool> findByToolId(int32_t iToolId);
  // The picker's swatch of an index: its colour and whether it is the tool's colour.
  Json::Value colorItem(int32_t iIndex) const;

  // The colour the tool paints with: its network data's, else its own.
  uint32_t getColor() const;
  // Sets the colour as a pick does, without the picker, its sound or the fade (tests, scripts).
  void setColor(uint32_t uColor);
  // The model's colour (red, green, blue, alpha in [0, 1]): the old one for 0.3 s after a change,
  // then blended smoothly into the new one, reached at 0.75 s.
  Vec4 getDisplayColor() const;
  float getFadeTime() const { return m_fFadeTime; }
  const BlockSelection& getPaintSelection() const { return m_paint; }
  const BlockSelection& getEraseSelection() const { return m_erase; }
  const std::shared_ptr<GuiInterface>& getColorPicker() const { return m_pColorPicker; }
  bool areFpAnimationsReady() const { return m_bFpAnimationsReady; }
  void setBuilderCharacter(bool bBuilder) { m_bBuilder = bBuilder; }
  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }
  // The body matrix a selection is dragged against (render keeps it; tests set it).
  void setSelectionBodyMatrix(const btTransform& matrix) { m_paintBodyMatrix = m_eraseBodyMatrix = matrix; }

  // The paint and erase boxes of the visualisation from the selections.
  void updatePaintSelectionBoxes();
  void updateEraseSelectionBox();

  // The cell of the block a hit with this body-local point and normal is on: floor(4 p - n / 2).
  static Vec3i hitCell(const Vec3& point, const Vec3& normal);
  // The face axis of a normal: its largest component's sign on that axis (x before y before z on
  // equal magnitudes); +x for a zero normal.
  static Vec3i faceAxis(const Vec3& normal);

  // The paint effect record of a box of a body's cells (low included, high excluded) and colour,
  // for every machine; and its playing where it arrives.
  static void sendPaintEffect(int32_t iBodyId, const Vec3i& low, const Vec3i& high, uint32_t uColor);
  static void writePaintEffect(BitStream& stream, int32_t iBodyId, const Vec3i& low, const Vec3i& high,
                               uint32_t uColor);
  static void onPaintEffect(BitStream& stream);
  // Bounds of a paint effect box (network/PaintEffectRecord.h): a box beyond them is nobody's
  // paint, and every machine refuses it.
  static constexpr int32_t kMaxEffectCells = kBuilderBoxReach + 1;
  static bool isEffectBoxBounded(const Vec3i& low, const Vec3i& high);
  // Whether a paint effect record's payload is one whole record of a bounded box: the host's check
  // before it passes a client's record on.
  static bool isEffectRecordBounded(BitStream& payload);
  // The paint effect's receiver, and the check of what a client sends, on the machine's manager.
  static void registerPaintEffect(MessageManager& messages);
  // Puffs per axis of a box e cells long: half of it and one more, at least two.
  static int32_t puffsAlong(int32_t iCells);

private:
  bool handlePrimary(int32_t iState, const RaycastResult& target);
  bool handleSecondary(int32_t iState, const RaycastResult& target);
  bool paintSingle(uint32_t uColor, const RaycastResult& target);
  bool paintArea(const BlockSelection& selection, uint32_t uColor);
  // A painted character's effect for every machine: its kind's paint effect, or the erase effect.
  static void playCharacterEffect(const Character& character, uint32_t uColor);
  bool hasPaintAmmo() const;
  bool boxAllowed() const;
  bool startSelection(BlockSelection& selection, btTransform& bodyMatrix, const RaycastResult& target);
  // The far corner of the box where the aim meets the plane of the first face; false when it does
  // not meet it in front.
  bool drag(BlockSelection& selection, const btTransform& bodyMatrix, const RaycastResult& target) const;
  void updateHover(const RaycastResult& target);
  void onNetworkDataChanged(uint32_t uColor);
  void buildStates(ToolAnimationMachine& machine, bool bFirstPerson) const;
  void playAtOwner(const char* szEvent) const;
  static void playFlat(const char* szEvent);
  Client2ServerEvents* queues() const;
  // The tool's data; null once the tool is gone or when it has none.
  PaintToolNetworkData* networkData() const;
  bool isLocal() const;

  uint32_t m_uCurrentColor = kDefaultColor;
  int32_t m_iPaintState = 0;
  int32_t m_iEraseState = 0;
  BlockSelection m_paint;
  BlockSelection m_erase;
  btTransform m_paintBodyMatrix = btTransform::getIdentity();
  btTransform m_eraseBodyMatrix = btTransform::getIdentity();
  bool m_bHoverValid = false;
  int32_t m_iHoverBodyId = 0;
  Vec3i m_hoverCell{0, 0, 0};
  btTransform m_hoverBodyMatrix = btTransform::getIdentity();
  float m_fFadeTime = 1.0f;
  uint32_t m_uFadeFrom = kDefaultColor;
  uint32_t m_uFadeTo = kDefaultColor;
  bool m_bFpAnimationsReady = false;
  std::shared_ptr<GuiInterface> m_pColorPicker;
  bool m_bBuilder = false;
  Client2ServerEvents* m_pQueues = nullptr;
};

// The paint tool's uuid gets its network data (PaintToolNetworkData) for every tool made or read.
void registerPaintToolData(ToolManagerBase& tools);
// Every tool definition of the kind "paint" gets a PaintTool for each of its tools (and the data
// as above); the paint tool's models are preloaded when any kind registered. Answers how many kinds
// it registered.
size_t registerPaintTools(ToolManagerBase& tools);
