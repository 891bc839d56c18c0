// Name tags that scripts hang in the world, seen through the real window: a tag that asks for a
// line of sight hides while a wall the host builds stands between the camera and it, and shows
// again once the wall is destroyed; a tag hosted at the player's own head bone, seen in the
// third-person view, stands on that bone's point on the screen, and follows it down as the player
// crouches; the name a script gives its character stands over the drawn head, whose top is at the
// height of the character's capsule; a stack of items shows its quantity over itself.
#include "Boltvale/hud/NameTagGui.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/WorldLabels.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace name_tag_program_test {

namespace {

using namespace building_driver;

// The global is dereferenced unchecked, so this and the helpers built on it may be called only
// while the game is running, which here means from inside the steps.
Rigwork& game() { return *g_rigwork; }

// The view matrix takes world points into the camera's space, so the fourth column of its inverse
// is where the camera's origin lies in the world.
Vec3 eye() {
  const glm::mat4 inverse = glm::inverse(glm::mat4(game().getCurrentState()->getViewMatrix()));
  return Vec3(inverse[3][0], inverse[3][1], inverse[3][2]);
}

// The view size comes from MyGUI, so the result is in the same pixels as a panel's
// getAbsoluteCoord() and the two can be compared directly. Rows grow downwards: a higher point has
// a smaller y.
Vec2 onScreen(const Vec3& point) {
  const MyGUI::IntSize size = MyGUI::RenderManager::getInstance().getViewSize();
  return projectToScreen(point, game().getCurrentState()->getViewMatrix(),
                         game().getCurrentState()->getProjectionMatrix(), size.width, size.height);
}

// The open name tag showing this text, null when there is none.
NameTagGui* tagShowing(const std::string& sText) {
  // Before the gui manager exists the answer is the same as for a missing tag, so a check can
  // simply ask again.
  if (g_rigworkInGameGuiManager == nullptr) return nullptr;
  // The text has to match in full and the first match wins, so a test needs a text that no other
  // open tag shows.
  for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
    if (auto* pTag = dynamic_cast<NameTagGui*>(pGui); pTag != nullptr && pTag->getText() == sText)
      return pTag;
  return nullptr;
}

// Takes null, so the result of tagShowing() can be passed straight in. A tag can be found there
// and still fail here: it is open, but its panel is hidden.
bool panelShown(const NameTagGui* pTag) {
  return pTag != nullptr && pTag->getPanel() != nullptr && pTag->getPanel()->getVisible();
}

// Nearly white pixels (the tag's text) inside a box of the frame.
int whitePixels(const frame_readback::Frame& frame, const MyGUI::IntCoord& box) {
  // The box is cut to the frame first, so a tag partly off the screen counts just its visible
  // pixels, and a box wholly outside gives 0.
  int iCount = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom(), int(frame.uHeight)); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right(), int(frame.uWidth)); ++x) {
      const auto c = frame.at(x, y);
      // All three channels must pass, which keeps bright but coloured pixels out: (230, 230, 230)
      // counts, a sky blue of (150, 200, 255) does not.
      if (c[0] > 215 && c[1] > 215 && c[2] > 215) ++iCount;
    }
  return iCount;
}

// Writes the three numbers as the argument list of a bv.vec3.new( ) call, rounded to the
// millimetre: (0, 8, 0.6) becomes "0.000, 8.000, 0.600".
std::string vec(const Vec3& v) {
  char sz[96];
  std::snprintf(sz, sizeof(sz), "%.3f, %.3f, %.3f", double(v.x), double(v.y), double(v.z));
  return sz;
}

// A step is a name, an action and a check that may be asked more than once. The lambdas hold the
// locals by reference, so what one step measures is there for the next; the steps therefore depend
// on their order.
TEST_F(BuildingProgram, ATagThatNeedsASightLineHidesBehindAWallAndShowsOnceItIsGone) {
  m_bPlayAtFrameEnd = true; // the steps run Lua in the player's script
  // The same iRef goes into all script calls of the test. Fields put on self in one step, such as
  // self.wall, are used again in a later one.
  int32_t iRef = -2;
  // sError holds the result of the latest script call, empty when it went well; the checks refuse
  // to pass while it is set. sSeen keeps the latest measurement for the failure message.
  std::string sError, sSeen;
  // Measured once, while the tag is in the open, and reused after it hides, so the later counts
  // look at the same pixels. This needs the camera to stay where it is.
  MyGUI::IntCoord box;
  int iShownWhite = 0;
  Uuid block;
  const std::vector<Step> vecSteps = {
      {"the player looks along +y, level",
       [&](MyPlayer& player) {
         // Any block will do for the wall. The loop runs on after a hit, so the last block in the
         // hotbar is the one taken.
         for (int32_t i = 0; i < MyPlayer::kPaintToolSlot; ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) block = player.getHotbarItem(i);
         sError = player_script::runInPlayerScript(
             player, "bv.localPlayer.setDirection( bv.vec3.new( 0, 1, 0 ) )\n", iRef);
       },
       [&](MyPlayer& player) {
         const Vec3 direction = player.getViewDirection();
         // For a unit vector this allows about 2.6 degrees away from +y. The tag and the wall are
         // placed by offsets along y from the eye, so they lie ahead only if this holds.
         return sError.empty() && direction.y > 0.999f;
       }},
      {"the script hangs a tag 8 m ahead that needs a line of sight, and it is drawn",
       [&](MyPlayer& player) {
         // With the tag 0.6 m up at 8 m, the sight line is 0.3 m above the eye where it passes 4
         // m, well inside the wall built there later.
         const Vec3 at = eye() + Vec3(0.0f, 8.0f, 0.6f);
         sError = player_script::runInPlayerScript(player,
                                                   "self.sightTag = bv.gui.createNameTagGui()\n"
                                                   "self.sightTag:setWorldPosition( bv.vec3.new( " +
                                                       vec(at) +
                                                       " ) )\n"
                                                       "self.sightTag:setRequireLineOfSight( true )\n"
                                                       "self.sightTag:setText( 'Text', 'BEHIND THE WALL' )\n"
                                                       "self.sightTag:open()\n",
                                                   iRef);
       },
       [&](MyPlayer&) {
         NameTagGui* pTag = tagShowing("BEHIND THE WALL");
         // panelShown() is asked before the tag is used, as it is what rules out null.
         if (!sError.empty() || !panelShown(pTag) || !pTag->requiresLineOfSight()) return false;
         box = pTag->getPanel()->getAbsoluteCoord();
         const frame_readback::Frame frame = frame_readback::readFrame(game());
         iShownWhite = whitePixels(frame, box);
         frame_readback::keepShot(frame, "name-tag-in-the-open");
         // The floor gives the later comparisons room: from the least passing count, 41, the
         // hidden tag must fall below 10 and the returning one rise above 20.
         return iShownWhite > 40;
       }},
      {"the host builds a wall 4 m ahead: the tag hides",
       [&](MyPlayer& player) {
         // 6 m wide and high, a quarter metre thick, across the sight line.
         const Vec3 corner = eye() + Vec3(-3.0f, 4.0f, -3.0f);
         // The size is counted in quarter metres: 24 x 0.25 = 6 m wide and high, 1 x 0.25 m thick.
         // From this corner the wall covers -3 to +3 m in x and z about the eye and 4 to 4.25 m in
         // y, in front of the tag at 8 m.
         sError = player_script::runInPlayerScript(player,
                                                   "self.wall = bv.shape.createBlock( bv.uuid.new( '" +
                                                       block.toString() +
                                                       "' ), bv.vec3.new( 24, 1, 24 ), bv.vec3.new( " +
                                                       vec(corner) + " ), bv.quat.identity(), false )\n",
                                                   iRef, true);
       },
       [&](MyPlayer&) {
         NameTagGui* pTag = tagShowing("BEHIND THE WALL");
         // The tag must still be found by its text while its panel is hidden: a tag that had been
         // closed or removed would not pass for one that hides.
         if (!sError.empty() || pTag == nullptr || panelShown(pTag) || pTag->isOnScreen()) return false;
         const frame_readback::Frame frame = frame_readback::readFrame(game());
         sSeen = "white behind the wall: " + std::to_string(whitePixels(frame, box));
         frame_readback::keepShot(frame, "name-tag-behind-a-wall");
         // Some white may come from the wall itself, so the count need not reach zero: out of 200
         // pixels fewer than 50 may be left. isActive() shows that hiding has not closed the tag.
         return whitePixels(frame, box) < iShownWhite / 4 && pTag->isActive();
       }},
      {"the wall is destroyed: the tag shows again without being reopened",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(player, "self.wall:destroyShape()\n", iRef, true);
       },
       [&](MyPlayer&) {
         NameTagGui* pTag = tagShowing("BEHIND THE WALL");
         if (!sError.empty() || !panelShown(pTag)) return false;
         const frame_readback::Frame frame = frame_readback::readFrame(game());
         sSeen = "white once the wall went: " + std::to_string(whitePixels(frame, box));
         // More than half of the first count is asked for, not the same number, since the scene
         // behind the text may differ a little. As the old box is used, the tag must also come
         // back at its old place.
         return whitePixels(frame, box) > iShownWhite / 2;
       }},
  };
  std::string sFailed;
  // A run that ends badly stops the test here, before the step result is read.
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // sFailed stays empty when all steps pass. The log is cut to its last 20000 characters: one of
  // 50000 is printed from 30000 on, a shorter one from 0, so the unsigned subtraction cannot wrap.
  EXPECT_EQ(sFailed, "") << "script error: " << sError << "; " << sSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

TEST_F(BuildingProgram, ATagAtThePlayersHeadBoneFollowsTheBoneAsThePlayerCrouches) {
  m_bPlayAtFrameEnd = true;
  int32_t iRef = -2;
  std::string sError, sSeen;
  // Comparing with NaN is false, so the first check can never find the camera still; it takes two
  // readings of the eye.
  Vec3 lastEye(NAN);
  // NaN again makes "lower than standing" false until the standing height has been measured.
  float fStandingBoneZ = NAN;
  // The same bone name that the script hands to setHost(), so the test and the tag speak of one
  // bone.
  const uint32_t uHead = SkeletonResource::hashName("jnt_head");
  // The head bone of the drawn model, and whether the tag's bottom centre stands on the point over
  // it (within 3 pixels) and not where the character's position would put it.
  auto headBone = [&](MyPlayer& player, Vec3& bone) {
    // The character, its graphics, mesh and skeleton may not be there yet. If one is missing the
    // answer is false and bone is left as it was.
    const std::shared_ptr<Character> pOwn = player.getCharacter();
    const auto pGraphics = pOwn && g_rigworkCharacterManagerClient
                               ? g_rigworkCharacterManagerClient->getCharacterGraphics(pOwn->getId())
                               : nullptr;
    const auto pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
    if (!pMesh || !pMesh->getSkeleton() || !pMesh->getSkeleton()->hasBone(uHead)) return false;
    bone = pMesh->getBoneWorldPosition(uHead);
    return true;
  };
  auto onTheBone = [&](MyPlayer& player, Vec3& bone) {
    NameTagGui* pTag = tagShowing("ON THE HEAD");
    // headBone() returns true only with a character present, which is why pOwn is used below
    // without a test of its own.
    if (!panelShown(pTag) || !headBone(player, bone)) return false;
    const std::shared_ptr<Character> pOwn = player.getCharacter();
    // Stance 2 is the one the crawl key leads to, and it has its own, lower offset over the bone.
    // The expected point must switch with it or the crouched tag would be measured against the
    // wrong height.
    const float fHead = pOwn->getStance() == 2 ? InWorldGuiBase::kLowHeadHeight : InWorldGuiBase::kHeadHeight;
    // The offset is added in the world and then projected, so its length in pixels follows the
    // camera's distance.
    const Vec2 anchor = onScreen(bone + Vec3(0.0f, 0.0f, fHead));
    // The same offset over the character's position: where the tag would stand if it ignored the
    // bone.
    const Vec2 body = onScreen(pOwn->getWorldPosition() + Vec3(0.0f, 0.0f, fHead));
    const MyGUI::IntCoord c = pTag->getPanel()->getAbsoluteCoord();
    // A panel at left 100, top 40, 80 wide and 20 high gives (140, 60).
    const Vec2 bottom(float(c.left) + float(c.width) * 0.5f, float(c.top + c.height));
    sSeen = "tag at " + std::to_string(bottom.x) + "," + std::to_string(bottom.y) + ", bone's point " +
            std::to_string(anchor.x) + "," + std::to_string(anchor.y) + ", body's " + std::to_string(body.x) +
            "," + std::to_string(body.y) + ", bone " + vec(bone);
    // The second condition gives the first its meaning: if the bone's point and the body's point
    // nearly coincided on the screen, a tag tied to the body would pass too.
    return glm::length(bottom - anchor) <= 3.0f && glm::length(bottom - body) > 10.0f;
  };
  const std::vector<Step> vecSteps = {
      {"C zooms out to the third-person view and the camera comes to rest",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [&](MyPlayer& player) {
         const Vec3 now = eye();
         const bool bStill = glm::length(now - lastEye) < 1e-4f;
         // Stored before any return, so the next check compares with this reading and not with an
         // older one.
         lastEye = now;
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         // Still means less than a tenth of a millimetre between two checks. The 1.5 m from the
         // character shows that the camera has really moved out.
         if (player.isFirstPerson() || !bStill || !pOwn || glm::length(now - pOwn->getWorldPosition()) < 1.5f)
           return false;
         // The view tilts up until the point over the head bone is well inside the frame.
         Vec3 bone(0.0f);
         if (!headBone(player, bone)) return false;
         const Vec2 anchor = onScreen(bone + Vec3(0.0f, 0.0f, InWorldGuiBase::kHeadHeight));
         sSeen = "anchor on the screen at " + std::to_string(anchor.x) + "," + std::to_string(anchor.y) +
                 ", bone " + vec(bone) + ", character " + vec(pOwn->getWorldPosition());
         // Less than 30 pixels from the top edge leaves too little room for the tag. The view is
         // nudged and the check fails on purpose; the moved camera must come to rest again before
         // the anchor is measured anew.
         if (anchor.y < 30.0f) {
           move(0, -30);
           return false;
         }
         return true;
       }},
      {"the script hangs a tag at its character's head bone: it stands over the bone",
       [&](MyPlayer& player) {
         sError =
             player_script::runInPlayerScript(player,
                                              "self.headTag = bv.gui.createNameTagGui()\n"
                                              "self.headTag:setHost( bv.localPlayer.getPlayer().character, "
                                              "'jnt_head' )\n"
                                              "self.headTag:setText( 'Text', 'ON THE HEAD' )\n"
                                              "self.headTag:open()\n",
                                              iRef);
       },
       [&](MyPlayer& player) {
         Vec3 bone(0.0f);
         if (!sError.empty() || !onTheBone(player, bone)) return false;
         // Taken only once the tag has been found on the bone, so the crouching step compares with
         // a verified standing height.
         fStandingBoneZ = bone.z;
         frame_readback::keepShot(frame_readback::readFrame(game()), "name-tag-at-the-head-bone");
         return true;
       }},
      {"holding the crawl key the player crouches: the head bone sinks and the tag goes with it",
       [](MyPlayer&) { key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true); },
       [&](MyPlayer& player) {
         Vec3 bone(0.0f);
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         if (!pOwn || pOwn->getStance() != 2 || !onTheBone(player, bone)) return false;
         // The key is still held here; the next step lets it go. With a standing height of 1.50 m
         // the bone must be below 1.35 m, so a tag found on it has truly moved.
         return bone.z < fStandingBoneZ - 0.15f;
       }},
      {"the crawl key is let go", [](MyPlayer&) { key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false); },
       [](MyPlayer& player) { return player.getCharacter() && player.getCharacter()->getStance() != 2; }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "script error: " << sError << "; " << sSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

// A stack of items lying in the world shows how many it holds over itself, in the stack's own
// font, drawn in the frame where it stands out from the part; at one item the number goes.
TEST_F(BuildingProgram, AStackOfItemsShowsItsQuantityOverItselfFromTwoUp) {
  m_bPlayAtFrameEnd = true;
  int32_t iRef = -2;
  std::string sError, sSeen;
  const char* const kStackPart = "4f0691f3-7092-5a8a-9dd5-2738b020ee98";
  MyGUI::IntCoord box;
  int iShownWhite = 0;
  const std::vector<Step> vecSteps = {
      {"the player looks along +y, level",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "bv.localPlayer.setDirection( bv.vec3.new( 0, 1, 0 ) )\n", iRef);
       },
       [&](MyPlayer& player) { return sError.empty() && player.getViewDirection().y > 0.999f; }},
      {"the host lays a stack part 3 m ahead",
       [&](MyPlayer& player) {
         // The eye is read when the action runs, after the turn to +y. The check that follows asks
         // just for a call without error; that the part is there and drawn is proved by the next
         // step.
         sError = player_script::runInPlayerScript(
             player,
             std::string("self.stack = bv.shape.createPart( bv.uuid.new( '") + kStackPart +
                 "' ), bv.vec3.new( " + vec(eye() + Vec3(0.0f, 3.0f, -0.4f)) +
                 " ), bv.quat.identity(), false )\n",
             iRef, true);
       },
       [&](MyPlayer&) { return sError.empty(); }},
      {"the stack is given twelve items: 12 is drawn over it",
       [&](MyPlayer& player) {
         // The script sets just the amount and makes no tag: the number looked for next is put up
         // by the game itself.
         sError = player_script::runInPlayerScript(player, "self.stack.stackedAmount = 12\n", iRef, true);
       },
       [&](MyPlayer&) {
         NameTagGui* pTag = tagShowing("12");
         if (!sError.empty() || !panelShown(pTag)) return false;
         const frame_readback::Frame frame = frame_readback::readFrame(game());
         box = pTag->getPanel()->getAbsoluteCoord();
         iShownWhite = whitePixels(frame, box);
         sSeen = "font " + pTag->getFontName() + ", white " + std::to_string(iShownWhite);
         // sSeen is filled before this test, so a wrong font or a faint number is named in the
         // failure message.
         if (iShownWhite <= 10 || pTag->getFontName() != "X_Hud_ItemStack" || pTag->requiresLineOfSight())
           return false;
         frame_readback::keepShot(frame, "item-stack-quantity");
         return true;
       }},
      {"down to one item: the number goes",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(player, "self.stack.stackedAmount = 1\n", iRef, true);
       },
       [&](MyPlayer&) {
         // The old tag may remain as long as its panel is hidden, but a tag reading "1" must not
         // be open at all, not even hidden.
         if (!sError.empty() || panelShown(tagShowing("12")) || tagShowing("1") != nullptr) return false;
         // The number was drawn over the part itself: where it stood, its white is gone.
         const int iWhite = whitePixels(frame_readback::readFrame(game()), box);
         sSeen =
             "white where the number stood: " + std::to_string(iWhite) + " of " + std::to_string(iShownWhite);
         // The part may have light pixels of its own, so less than half is asked for: of 60 white
         // pixels, 29 pass and 30 do not.
         return iWhite * 2 < iShownWhite;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "script error: " << sError << "; " << sSeen << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

// Sky or ground: what is drawn around a character standing on open ground.
bool isBackground(const std::array<int, 3>& p) {
  // Judged by which channel leads: (120, 170, 220) is sky, (90, 110, 70) is ground. A grey such as
  // (128, 128, 128) is neither and counts as figure, as would text or anything else drawn there.
  const bool bSky = p[2] > p[0] + 20 && p[2] > p[1];
  const bool bGround = p[1] > p[0] + 6 && p[1] > p[2] + 6;
  return bSky || bGround;
}

// The topmost row of the frame in the columns [iLeft, iRight) and the rows [iTop, iBottom) that
// holds a pixel of the figure, -1 when none does.
int topOfFigure(const frame_readback::Frame& frame, int iLeft, int iRight, int iTop, int iBottom) {
  // Rows are walked from the top, so the first hit is the topmost, and a single pixel is enough.
  // The area is cut to the frame; an empty one gives -1.
  for (int y = std::max(iTop, 0); y < std::min(iBottom, int(frame.uHeight)); ++y)
    for (int x = std::max(iLeft, 0); x < std::min(iRight, int(frame.uWidth)); ++x)
      if (!isBackground(frame.at(x, y))) return y;
  return -1;
}

// The bare frame has to be taken before the character is named, as the tag's text would itself
// count as figure. The two frames are compared by rows and columns, so the camera must rest first
// and stay put.
TEST_F(BuildingProgram, ACharactersNameStandsOverItsDrawnHeadWhoseTopIsTheCapsulesHeight) {
  m_bPlayAtFrameEnd = true;
  int32_t iRef = -2;
  std::string sError, sSeen;
  Vec3 lastEye(NAN), feet(0.0f);
  frame_readback::Frame bare, named;
  // Where the figure's head and the heights about the capsule's top land on the bare frame.
  int iHeadX = 0, iHeadTop = -1, iAt135 = 0, iAt145 = 0;
  MyGUI::IntCoord tag;
  const std::vector<Step> vecSteps = {
      {"the player looks along +y, level",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "bv.localPlayer.setDirection( bv.vec3.new( 0, 1, 0 ) )\n", iRef);
       },
       [&](MyPlayer& player) { return sError.empty() && player.getViewDirection().y > 0.999f; }},
      {"C zooms out to the third-person view and the camera comes to rest",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [&](MyPlayer& player) {
         const Vec3 now = eye();
         const bool bStill = glm::length(now - lastEye) < 1e-4f;
         lastEye = now;
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         return !player.isFirstPerson() && bStill && pOwn &&
                glm::length(now - pOwn->getWorldPosition()) > 1.5f;
       }},
      {"the bare frame: the figure's head top lies at the capsule's top", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         const std::shared_ptr<Character> pOwn = player.getCharacter();
         if (!pOwn) return false;
         // The character's position is taken as the middle of its capsule, so half the height
         // leads down to the feet: for a height of 1.4 m they are 0.7 m below.
         const float fHalf = 0.5f * pOwn->getMovementSettings().height;
         feet = pOwn->getWorldPosition() - Vec3(0.0f, 0.0f, fHalf);
         bare = frame_readback::readFrame(game());
         const Vec2 head = onScreen(feet + Vec3(0.0f, 0.0f, 1.2f));
         // The column is taken from a point 1.2 m over the feet, inside the head. The search
         // covers 12 columns to either side, 25 in all, so a slight lean of the head does not lose
         // its top.
         iHeadX = int(head.x);
         iAt135 = int(onScreen(feet + Vec3(0.0f, 0.0f, 1.35f)).y);
         iAt145 = int(onScreen(feet + Vec3(0.0f, 0.0f, 1.45f)).y);
         // Searched from well over the capsule down to the chest, in the head's columns.
         iHeadTop = topOfFigure(bare, iHeadX - 12, iHeadX + 13, int(onScreen(feet + Vec3(0, 0, 1.9f)).y),
                                int(onScreen(feet + Vec3(0, 0, 1.0f)).y));
         frame_readback::keepShot(bare, "h218-figure-bare");
         // Passes even if no figure was found; the assertion on iHeadTop after the run reports
         // that.
         return bare.valid();
       }},
      {"the script names its character: the tag shows",
       [&](MyPlayer& player) {
         sError = player_script::runInPlayerScript(
             player, "bv.localPlayer.getPlayer().character:setNameTag( 'NAMED' )\n", iRef);
       },
       [&](MyPlayer&) {
         NameTagGui* pTag = tagShowing("NAMED");
         if (!sError.empty() || !panelShown(pTag)) return false;
         tag = pTag->getPanel()->getAbsoluteCoord();
         named = frame_readback::readFrame(game());
         frame_readback::keepShot(named, "h218-name-tag-over-the-head");
         return named.valid() && whitePixels(named, tag) > 20;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // Asserted, unlike in the other tests: the numbers below are filled in by the steps and mean
  // nothing if one of them failed.
  ASSERT_EQ(sFailed, "") << "script error: " << sError << "\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  // The drawn head ends where the capsule does: its top pixel between 1.35 m and 1.45 m up.
  ASSERT_GE(iHeadTop, 0) << "no figure over the head's column " << iHeadX;
  // Rows grow downwards, so 1.45 m has the smaller row and is the upper bound: with rows 200 and
  // 212 for the two heights, a head top from 200 to 212 passes.
  EXPECT_GE(iHeadTop, iAt145) << "the head reaches past 1.45 m";
  EXPECT_LE(iHeadTop, iAt135) << "the head ends below 1.35 m";
  // The tag's text: its lowest white row lies over the head's top pixel, in the head's columns.
  int iTextBottom = -1;
  // Boxes one row high are counted from top to bottom and the last with white in it stays. It
  // remains -1 if the tag has no white at all.
  for (int y = tag.top; y < tag.bottom(); ++y)
    if (whitePixels(named, MyGUI::IntCoord(tag.left, y, tag.width, 1)) > 0) iTextBottom = y;
  ASSERT_GE(iTextBottom, 0);
  // The tag must reach over the head's column on both sides; its centre need not lie exactly on
  // it.
  EXPECT_LT(tag.left, iHeadX);
  EXPECT_GT(tag.right(), iHeadX);
  EXPECT_LT(iTextBottom, iHeadTop) << "the text runs across the head: text to row " << iTextBottom
                                   << ", head from row " << iHeadTop;
}

} // namespace

} // namespace name_tag_program_test
