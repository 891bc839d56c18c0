// A player builds the shipped slant block in the whole program: it is put on the hotbar, selected by
// its number key and built on the ground with a click. The host holds a wedge (slant collision at
// the size it was placed at), the look ray meets its sloped face, and the frame shows it in its
// concrete grey where the ground was.
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/FrameReadBack.h"

#include "network/NetObj.h"

#include <algorithm>
#include <iostream>

namespace slant_block_program_test {

namespace {

using namespace building_driver;

// The default content's concrete slant.
const Uuid kSlant = Uuid::fromString("3de05883-5342-5a75-8e5b-7af87653f672");

std::shared_ptr<ChildShape> hostSlant() {
  for (const auto& pShape : hostShapes())
    if (pShape->getUuid() == kSlant) return pShape;
  return nullptr;
}

// The pixels of a square around the middle of the view that differ from the frame before (by more
// than 30 over the channels) and, of those, the ones grey as concrete (channels within 40).
struct Changed {
  int iChanged = 0, iGrey = 0, iPixels = 0;
};
Changed changedAroundMiddle(const frame_readback::Frame& before, const frame_readback::Frame& after) {
  Changed c;
  if (!before.valid() || !after.valid() || before.uWidth != after.uWidth || before.uHeight != after.uHeight)
    return c;
  const int iX = int(after.uWidth / 2), iY = int(after.uHeight / 2);
  for (int y = iY - 6; y <= iY + 6; ++y)
    for (int x = iX - 6; x <= iX + 6; ++x) {
      ++c.iPixels;
      if (after.difference(before, uint32_t(x), uint32_t(y)) <= 30) continue;
      ++c.iChanged;
      const std::array<int, 3> p = after.at(x, y);
      c.iGrey += *std::max_element(p.begin(), p.end()) - *std::min_element(p.begin(), p.end()) <= 40 ? 1 : 0;
    }
  return c;
}

TEST_F(BuildingProgram, APlayerBuildsTheShippedSlantAndTheHostHoldsAWedgeDrawnWhereTheGroundWas) {
  std::string sFailed;
  Vec3 ground(NAN);
  auto cell = [&](int) { return groundCell(ground + Vec3(0.5f, 1.0f, 0.0f)); };
  // The middle of the built cell: a wedge's slope runs through it, and seen from above at this
  // steep a look the ray meets the slope there whichever way the slant faces.
  auto middle = [&]() { return cell(0) + Vec3(0.0f, 0.0f, 0.125f); };
  frame_readback::Frame before, after;
  // What the host holds, and what the look ray met, once the slant stands.
  uint8_t uKind = 0;
  Vec3i size(0, 0, 0);
  btVector3 normal(0, 0, 0);
  Changed drawn;
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  const std::vector<Step> vecBuild = {
      {"the slant goes on the first hotbar slot and its key selects it",
       [&](MyPlayer& player) {
         ASSERT_TRUE(g_rigworkShapeManager->isSlant(kSlant)) << "the default content ships a slant block";
         player.setHotbarItem(0, kSlant);
         key(SDL_SCANCODE_1, SDLK_1, true);
         key(SDL_SCANCODE_1, SDLK_1, false);
       },
       [&](MyPlayer& player) {
         if (player.getInventory().getSelectedSlot() != 0 ||
             player.getConstruction().getValidity() != Construction::Valid)
           return false;
         before = frame_readback::readFrame(*g_rigwork);
         return before.valid();
       }},
      {"a click builds it on the ground",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer&) { return hostSlant() != nullptr; }},
      // Off the hotbar no placement ghost is drawn: what the frame shows there is the slant.
      {"the slot is emptied and the aim meets the slant",
       [&](MyPlayer& player) { player.setHotbarItem(0, Uuid()); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pAimed = aimedShape(player);
         if (!steer(player, middle()) || pAimed == nullptr || pAimed->getUuid() != kSlant) return false;
         uKind = pAimed->getCollisionSubType();
         Vec3i low, high;
         pAimed->getCellBounds(low, high);
         size = high - low;
         normal = player.getLookTarget().normalWorld;
         return true;
       }},
      {"the frame shows it", [&](MyPlayer&) {},
       [&](MyPlayer&) {
         after = frame_readback::readFrame(*g_rigwork);
         drawn = changedAroundMiddle(before, after);
         return drawn.iChanged * 2 > drawn.iPixels;
       }},
  };
  vecSteps.insert(vecSteps.end(), vecBuild.begin(), vecBuild.end());
  const int iResult = run(playSteps(vecSteps, sFailed));
  EXPECT_EQ(iResult, 0) << m_sLog;
  EXPECT_TRUE(sFailed.empty()) << "step " << sFailed << "; changed " << drawn.iChanged << " of "
                               << drawn.iPixels;
  frame_readback::keepShot(after, "slant-block");
  EXPECT_EQ(uKind, NetObjSubType::Slant) << "the host built a slant, not a block or a part";
  EXPECT_EQ(size, Vec3i(1, 1, 1)) << "a click builds the smallest wedge";
  const float fLargest = std::max({std::abs(normal.x()), std::abs(normal.y()), std::abs(normal.z())});
  EXPECT_LT(fLargest, 0.95f) << "the ray from above meets a sloped face, not a box's: " << normal.x() << ", "
                             << normal.y() << ", " << normal.z();
  EXPECT_GT(drawn.iGrey * 2, drawn.iChanged) << "the slant is drawn in its concrete grey";
}

} // namespace

} // namespace slant_block_program_test
