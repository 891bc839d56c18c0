// The paint tool through the real window: a column of three blocks is built, key 9 takes the paint
// tool into the hands, Q opens its colour picker and a click on a swatch chooses the colour; a click
// on the lowest block paints it, and a press on the second dragged up to the third paints both as
// one box. The host's world holds the colours, and the pixels of the painted block are drawn in it.
#include "Boltvale/hud/PaintToolGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/ThirdPersonAnimation.h"
#include "gui/GuiInterface.h"
#include "renderer/WorldLabels.h"
#include "visualization/FirstPersonHands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace paint_tool_program_test {

namespace {

using namespace building_driver;

// Plays one long scenario against the running game: a scripted list of steps, each an action and a
// condition that is polled until it holds. The early steps look down to find the ground, pick a
// block from the hotbar and build the column, recording the blocks' centres; the later ones aim at
// those centres, so they depend on the building having finished. Results are read from two sides:
// the host's shapes, looked up by a point of the world, and pixels of the drawn frame, found by
// projecting such a point onto the screen. The steps share local variables by reference, among
// them a frame counter that has to be zero before a step that counts with it.
Rigwork& game() { return *g_rigwork; }

// Where a point of the world is drawn, in pixels from the top left.
Vec2 onScreen(const Vec3& point) {
  // The size comes from the GUI's render view, so a projected point is in that view's pixels;
  // blockPixel then holds it against the frame's own width and height before reading.
  const MyGUI::IntSize size = MyGUI::RenderManager::getInstance().getViewSize();
  return projectToScreen(point, game().getCurrentState()->getViewMatrix(),
                         game().getCurrentState()->getProjectionMatrix(), size.width, size.height);
}

// The host's shape that covers a point of the world (the cells of its body it covers).
std::shared_ptr<ChildShape> shapeAt(const Vec3& point) {
  // The first shape that covers the point wins. A shape without a body, or whose body has no
  // physics proxy yet, is passed over, so a caller that polls sees null until the proxy exists.
  for (const auto& pShape : hostShapes()) {
    const std::shared_ptr<RigidBody> pBody = pShape->getBody();
    const std::shared_ptr<BodyPhysicsProxy> pProxy =
        pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
    if (!pProxy) continue;
    // The inverse of the body's matrix takes the point into the body's own space, where cells line
    // up with the axes however the body stands in the world.
    const btVector3 local = pProxy->computeBodyWorldMatrix().inverse() * btVector3(point.x, point.y, point.z);
    Vec3i low, high;
    pShape->getCellBounds(low, high);
    bool bInside = true;
    for (int i = 0; i < 3; ++i) {
      // A cell is a quarter of a unit, so the local coordinate is multiplied by 4: 0.3 gives 1.2
      // and cell 1. The floor matters below zero: -0.1 gives -0.4 and cell -1, where a plain cast
      // would give 0. The upper bound is exclusive, so neighbouring shapes do not both claim a
      // cell.
      const int32_t iCell = int32_t(std::floor(local[i] * 4.0f));
      bInside = bInside && iCell >= low[i] && iCell < high[i];
    }
    if (bInside) return pShape;
  }
  return nullptr;
}

// A point that no shape covers gives 0, so a step that waits for the paint colour goes on waiting
// while the block is missing.
uint32_t colourAt(const Vec3& point) {
  const std::shared_ptr<ChildShape> pShape = shapeAt(point);
  return pShape ? pShape->getColor() : 0u;
}

TEST_F(BuildingProgram, ThePaintToolPicksAColourAndPaintsABlockAndABoxOfBlocks) {
  constexpr int32_t kSwatch = 18; // a strong red
  const uint32_t kPaint = PaintTool::kPalette[kSwatch];
  int iWait = 0;
  int32_t iBlockSlot = -1;
  Uuid block;
  std::string sFailed, sSeen;
  Vec3 ground(NAN);
  std::vector<Vec3> vecRow; // the blocks' centres, lowest first
  std::array<int, 3> before{}, after{};
  // Built from ground at the time of the call; ground is NaN until the first step has set it, so
  // this may be called from inside the steps but not while the list is put together.
  auto cell = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.25f * float(i), 1.5f, 0.0f)); };
  // A block's front face, a little below its centre so that the view meets it squarely.
  auto front = [&](size_t i) { return i < vecRow.size() ? vecRow[i] - Vec3(0.0f, 0.12f, 0.0f) : Vec3(NAN); };
  // Press and release go out in the same call. The box drag further down sends them from separate
  // steps instead, because there the button has to stay down while the view turns.
  auto click = [](uint8_t uButton) {
    button(uButton, true);
    button(uButton, false);
  };
  auto press = [](SDL_Scancode eCode, SDL_Keycode iSym) {
    key(eCode, iSym, true);
    key(eCode, iSym, false);
  };
  auto paintTool = [](MyPlayer& player) { return player.getPaintTool(); };
  // A click on a widget's centre, a frame for each event.
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    // Counts polls in the shared iWait, which must be 0 when the click begins: poll 1 moves the
    // pointer, poll 3 presses, poll 4 releases, and from poll 5 on the result is true. Poll 2
    // sends nothing, so the pointer rests on the widget for a frame before the press.
    ++iWait;
    if (pWidget == nullptr) return false;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  // The pixel of the first block's front, beside the crosshair.
  auto blockPixel = [&] {
    const frame_readback::Frame frame = frame_readback::readFrame(game());
    // The front point lies 0.12 before the block's centre, and another 0.005 reaches the face
    // itself at 0.125, half a block. The shifts of 0.07 sideways and 0.06 up stay inside the 0.125
    // to each edge. An unusable frame or a point off the screen gives -1 in each channel, which
    // the first sample below treats as not ready.
    const Vec2 at = onScreen(front(0) + Vec3(0.07f, -0.005f, 0.06f));
    if (!frame.valid() || at.x < 0 || at.y < 0 || at.x >= float(frame.uWidth) || at.y >= float(frame.uHeight))
      return std::array<int, 3>{-1, -1, -1};
    return frame.at(int(at.x), int(at.y));
  };
  auto redOf = [](const std::array<int, 3>& rgb) {
    // Asks for a clear lead of red, not an exact colour, since lighting changes the drawn pixel.
    // (120, 50, 40) passes, as 240 is more than 170; (100, 60, 60) does not, as 200 is not more
    // than 200.
    return rgb[0] > 40 && rgb[0] * 2 > 3 * std::max(rgb[1], rgb[2]) + 20;
  };
  std::vector<Step> vecSteps = {
      {"the view turns down to the ground", [](MyPlayer&) { move(0, 726); },
       [&](MyPlayer& player) {
         // Waits until the view points steeply down and its ray has hit something. The player's
         // own x and y are then joined with the height of the hit, which puts the ground point
         // under the player and not where the view landed.
         if (player.getPitch() > -1.0f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         return true;
       }},
      {"a number key selects the hotbar's last block",
       [&](MyPlayer& player) {
         // The loop runs on after a hit, so the last block before the paint tool's slot is kept
         // along with its id. The id is used later to recognise the built shapes.
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i)))
             iBlockSlot = i, block = player.getHotbarItem(i);
         ASSERT_GE(iBlockSlot, 0);
         // Slots count from 0 and keys from 1, and SDL numbers the keys 1 to 9 in a row: slot 3 is
         // key 4. The assertion before it leaves just this lambda when no block was found.
         press(SDL_Scancode(SDL_SCANCODE_1 + iBlockSlot), SDLK_1 + iBlockSlot);
       },
       [&](MyPlayer& player) { return player.getInventory().getSelectedSlot() == iBlockSlot; }},
  };
  // A column of three blocks of one body: the first on the ground, each next one built on the top
  // of the one before.
  auto spot = [&](int i) { return i == 0 ? cell(0) : vecRow[size_t(i - 1)] + Vec3(0.0f, 0.0f, 0.124f); };
  // The lambdas take i by copy because they run long after the loop has ended, and they look up
  // the previous centre only when run, as vecRow is still empty here. The aim for a later block is
  // 0.124 above the centre below it, a hair under that block's top face at 0.125.
  for (int i = 0; i < 3; ++i) {
    vecSteps.push_back(
        {"the view turns to where the next block goes", [&, i](MyPlayer& player) { steer(player, spot(i)); },
         [&, i](MyPlayer& player) {
           return steer(player, spot(i)) && player.getConstruction().getValidity() == Construction::Valid;
         }});
    vecSteps.push_back({"a click builds it", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
                        [&, i](MyPlayer&) {
                          // The first centre is half a block, 0.125, above the ground cell, and
                          // the later ones are a whole block, 0.25, above the one before. The
                          // centre is recorded once the host has a shape of the chosen block
                          // there, so vecRow grows by one entry per finished step.
                          const Vec3 centre = i == 0 ? cell(0) + Vec3(0.0f, 0.0f, 0.125f)
                                                     : vecRow[size_t(i - 1)] + Vec3(0.0f, 0.0f, 0.25f);
                          const std::shared_ptr<ChildShape> pShape = shapeAt(centre);
                          if (!pShape || pShape->getUuid() != block) return false;
                          vecRow.push_back(centre);
                          return true;
                        }});
  }
  const std::vector<Step> vecPaint = {
      {"key 9 takes the paint tool into the hands", [&](MyPlayer&) { press(SDL_SCANCODE_9, SDLK_9); },
       [&](MyPlayer& player) {
         const std::shared_ptr<PaintTool> pTool = paintTool(player);
         return pTool && pTool->isActive() && pTool->isEquipped() && player.getEquippedTool() == pTool;
       }},
      {"the view turns to the first block's front", [&](MyPlayer& player) { steer(player, front(0)); },
       [&](MyPlayer& player) {
         // The first sample is taken before any paint is used, with the view already settled on
         // the block. The colour must differ from the paint beforehand, or the later checks would
         // prove nothing.
         if (!steer(player, front(0)) || aimedShape(player) != shapeAt(vecRow[0])) return false;
         before = blockPixel();
         return before[0] >= 0 && colourAt(vecRow[0]) != kPaint;
       }},
      {"Q opens the colour picker with the tool's colour marked",
       [&](MyPlayer&) { press(SDL_SCANCODE_Q, SDLK_q); },
       [&](MyPlayer& player) {
         const std::shared_ptr<PaintTool> pTool = paintTool(player);
         const std::shared_ptr<GuiInterface> pPicker = pTool ? pTool->getColorPicker() : nullptr;
         auto* pWindow = pPicker ? dynamic_cast<PaintToolGui*>(pPicker->getWindow().get()) : nullptr;
         if (pWindow == nullptr || !pWindow->isActive() || pWindow->getGrid() == nullptr ||
             pWindow->getGrid()->getItemCount() != 40)
           return false;
         const Json::Value* pFirst = pWindow->getGrid()->getItemDataAt<Json::Value>(0, false);
         // The next step clicks through clickOn, which counts from zero.
         iWait = 0;
         return pFirst != nullptr && PaintToolGui::itemSelected(*pFirst) &&
                PaintToolGui::itemColor(*pFirst) == PaintTool::kDefaultColor;
       },
       "paint-tool-picker"},
      {"a click on the red swatch chooses it and closes the picker", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const std::shared_ptr<PaintTool> pTool = paintTool(player);
         if (!pTool) return false;
         const std::shared_ptr<GuiInterface> pPicker = pTool->getColorPicker();
         // While the picker exists, this step feeds it the click one event per poll and reports
         // itself unfinished; clickOn's own result is not needed. Once the picker is gone the step
         // passes if the tool took the swatch's colour.
         if (pPicker) {
           auto* pWindow = dynamic_cast<PaintToolGui*>(pPicker->getWindow().get());
           clickOn(pWindow && pWindow->getGrid() ? pWindow->getGrid()->getWidgetByIndex(kSwatch) : nullptr);
           return false;
         }
         return pTool->getColor() == kPaint;
       }},
      {"the held model fades to the picked colour in the hands and on the character", [&](MyPlayer&) {},
       [&](MyPlayer& player) {
         // The colour the GPU was last given for the tool's model parts, in both views.
         const std::shared_ptr<PaintTool> pTool = paintTool(player);
         if (!pTool || pTool->getFadeTime() < 1.0f) return false;
         // The palette packs red in the lowest byte, then green, then blue: 0x804020 would be red
         // 32, green 64 and blue 128. The comparison below covers these three channels and leaves
         // alpha out; its tolerance of 0.01 is about two and a half steps of 255.
         const Vec4 want(float(kPaint & 0xFF) / 255.0f, float((kPaint >> 8) & 0xFF) / 255.0f,
                         float((kPaint >> 16) & 0xFF) / 255.0f, 1.0f);
         auto holds = [&](const AnimatedMesh& mesh, uint32_t uSlot) {
           const AnimatedMesh::Part* pPart = mesh.getPart(uSlot);
           if (pPart == nullptr) return false;
           for (int c = 0; c < 3; ++c)
             if (std::fabs(pPart->arrUploadedColors[size_t(c)] - want[c]) > 0.01f) return false;
           return true;
         };
         const std::shared_ptr<FirstPersonHands> pHands = player.getHands();
         // An empty list of tool parts counts as not ready, because the loop over it would
         // otherwise pass without having compared a single colour. The character's item slots are
         // treated alike.
         if (!pHands || !pHands->getMesh() || pHands->getEquippedToolParts().empty()) return false;
         for (int32_t iSlot : pHands->getEquippedToolParts())
           if (!holds(*pHands->getMesh(), uint32_t(iSlot))) return false;
         AnimatedCharacter* pAnimated = pTool->ownerAnimated();
         if (pAnimated == nullptr || !pAnimated->getMesh() || !pAnimated->m_pThirdPersonAnimation)
           return false;
         const std::vector<uint32_t>& vecSlots = pAnimated->m_pThirdPersonAnimation->getItemSlots();
         if (vecSlots.empty()) return false;
         for (uint32_t uSlot : vecSlots)
           if (!holds(*pAnimated->getMesh(), uSlot)) return false;
         return true;
       },
       "paint-tool-held-colour"},
      {"the view turns to the first block's front again", [&](MyPlayer& player) { steer(player, front(0)); },
       [&](MyPlayer& player) { return steer(player, front(0)) && aimedShape(player) == shapeAt(vecRow[0]); }},
      {"a click paints the first block red on the host", [&](MyPlayer&) { click(SDL_BUTTON_LEFT); },
       [&](MyPlayer&) { return colourAt(vecRow[0]) == kPaint; }},
      {"the block is drawn red", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         // A few frames for the body's new colour to reach the drawing.
         if (++iWait < 10) return false;
         after = blockPixel();
         sSeen = std::to_string(before[0]) + "," + std::to_string(before[1]) + "," +
                 std::to_string(before[2]) + " -> " + std::to_string(after[0]) + "," +
                 std::to_string(after[1]) + "," + std::to_string(after[2]);
         // The earlier sample must not have been red, so a block that was reddish from the start
         // cannot pass for a painted one. Both samples are kept as text for the failure message.
         return redOf(after) && !redOf(before);
       },
       "paint-tool-painted"},
      {"the others are still unpainted", [](MyPlayer&) {},
       [&](MyPlayer&) { return colourAt(vecRow[1]) != kPaint && colourAt(vecRow[2]) != kPaint; }},
      {"the view turns to the second block's front and the button goes down on it",
       [&](MyPlayer& player) { steer(player, front(1)); },
       [&](MyPlayer& player) {
         if (!steer(player, front(1)) || aimedShape(player) != shapeAt(vecRow[1])) return false;
         // Pressed in the condition and followed at once by true, so the button goes down a single
         // time, and only when the second block is truly aimed at. It stays down through the next
         // step.
         button(SDL_BUTTON_LEFT, true);
         return true;
       }},
      {"held, the view drags the box up to the third block",
       [&](MyPlayer& player) { steer(player, front(2)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<PaintTool> pTool = paintTool(player);
         // The box has to be one cell wide, one deep and two high, the second and third blocks,
         // before the release is sent; letting go earlier would paint a smaller box.
         return steer(player, front(2)) && pTool && pTool->getPaintSelection().isActive() &&
                pTool->getPaintSelection().size() == Vec3i(1, 1, 2);
       }},
      {"the release paints both blocks as one box", [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
       [&](MyPlayer&) { return colourAt(vecRow[1]) == kPaint && colourAt(vecRow[2]) == kPaint; },
       "paint-tool-box"},
  };
  vecSteps.insert(vecSteps.end(), vecPaint.begin(), vecPaint.end());
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // The message ends with the last 20000 characters of the log; a shorter log is shown whole,
  // since the start position then is 0 and the subtraction is not made.
  EXPECT_EQ(sFailed, "") << "block pixel " << sSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

} // namespace

} // namespace paint_tool_program_test
