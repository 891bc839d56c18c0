// The connect tool's markers in the whole program, read back from the window: with the tool held
// over a controller that drives a bearing, the controller's ring sprite stands on its point in its
// highlight colour and the link's line runs from it to the bearing, whose plate takes the picture
// of a sequence's drive in the controller's colour and the badge of its row. Put away, the tool
// leaves nothing listed.
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/FrameReadBack.h"

#include "Boltvale/player/ConnectTool.h"
#include "interactable/PartControllers.h"
#include "renderer/RenderStateManager.h"
#include "renderer/RenderableList.h"
#include "visualization/Visualization.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>

namespace connect_markers_program_test {

namespace {

using namespace building_driver;

// The colour of a pixel within iTolerance (summed over the channels) of a colour (red in the
// lowest byte).
bool near(const std::array<int, 3>& rgb, uint32_t uColour, int iTolerance) {
  return std::abs(rgb[0] - int(uColour & 255u)) + std::abs(rgb[1] - int((uColour >> 8) & 255u)) +
             std::abs(rgb[2] - int((uColour >> 16) & 255u)) <=
         iTolerance;
}

TEST_F(BuildingProgram, TheConnectToolMarksAControllerItsBearingAndTheirLinkWhereTheyStand) {
  std::string sFailed;
  const Uuid kController = Uuid::fromString("7abd3cfd-60e8-5b6b-9055-4d81e0c1fa75");
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  std::shared_ptr<ControllerBase> pController;
  std::shared_ptr<Joint> pBearing;
  PlayState* pPlay = nullptr;
  Vec3 ground(NAN);
  auto groundAhead = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto hostBearing = [&]() -> std::shared_ptr<Joint> {
    for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
      for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
        if (pJoint && pJoint->getUuid() == kBearing) return pJoint;
    return nullptr;
  };
  // A world point on the window: x from the left, y from the top; z the clip depth (w).
  auto project = [&](MyPlayer& player, const Vec3& p) {
    const glm::vec4 clip =
        glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(player.getViewMatrix()) * glm::vec4(p, 1.0f);
    const frame_readback::Frame size = frame_readback::readFrame(*g_rigwork);
    return Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(size.uWidth),
                (0.5f - clip.y / clip.w * 0.5f) * float(size.uHeight), clip.w);
  };
  // What the checks saw, for the failure message.
  std::string sSeen;
  struct Shares {
    int iRing = 0, iRingOfColour = 0, iLine = 0, iLineOfColour = 0;
  } seen;

  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, groundAhead);
  for (Step& step : placeOnBlock(0, kController))
    vecSteps.push_back(step);
  vecSteps.push_back({"a click builds the controller on the block",
                      [&](MyPlayer&) {
                        button(SDL_BUTTON_LEFT, true);
                        button(SDL_BUTTON_LEFT, false);
                      },
                      [&](MyPlayer&) { return (pController = controllerOfKind(kController)) != nullptr; }});
  vecSteps.push_back({"the view turns to the next cell",
                      [&](MyPlayer& player) { steer(player, groundAhead(1)); },
                      [&](MyPlayer& player) { return steer(player, groundAhead(1)); }});
  for (Step& step : placeOnBlock(1, kBearing))
    vecSteps.push_back(step);
  vecSteps.insert(
      vecSteps.end(),
      {
          {"a click builds the bearing",
           [&](MyPlayer&) {
             button(SDL_BUTTON_LEFT, true);
             button(SDL_BUTTON_LEFT, false);
           },
           [&](MyPlayer&) { return (pBearing = hostBearing()) != nullptr; }},
          // The link a connect of the tool makes, made on the host.
          {"the controller drives the bearing",
           [&](MyPlayer&) { ASSERT_TRUE(pController->addChildJoint(pBearing)); },
           [&](MyPlayer&) { return pController->isChildJoint(pBearing->getId()); }},
          {"key 8 selects the connect tool",
           [](MyPlayer&) {
             key(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
                 SDLK_1 + MyPlayer::kConnectToolSlot, true);
             key(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
                 SDLK_1 + MyPlayer::kConnectToolSlot, false);
           },
           [](MyPlayer& player) {
             return player.getInventory().getSelectedSlot() == MyPlayer::kConnectToolSlot;
           }},
          {"the view turns onto the controller, which is marked",
           [&](MyPlayer& player) { steer(player, partPoint(pController)); },
           [&](MyPlayer& player) {
             const ConnectTool& tool = player.getConnectTool();
             if (!steer(player, partPoint(pController)) ||
                 tool.getHoveredController() != int32_t(pController->getId()) ||
                 tool.getPartMarkers().getBatches().empty() ||
                 tool.getBearingMarkers().getBatches().empty() || g_rigworkVisualization->getLines().empty())
               return false;
             // The bearing's plate: one instance on its body's transform, a sequence's picture (layer
             // 3), the driving controller's colour with red in the top byte.
             const auto& vecPlates = tool.getBearingMarkers().getBatches();
             uint32_t uPlates = 0;
             for (const auto& pPage : vecPlates)
               if (pPage) {
                 for (uint32_t i = 0; i < pPage->m_uCount; ++i) {
                   const uint32_t u = pController->getColorNormal();
                   const uint32_t uReversed =
                       (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
                   if (pPage->m_pInstances[i].uTextureIndex != 3 ||
                       pPage->m_pInstances[i].uColor != uReversed)
                     return false;
                 }
                 uPlates += pPage->m_uCount;
               }
             if (uPlates != 1) return false;
             // The hovered part's sprite: a quarter unit times its marker scale, times 1.25 while
             // hovered as a valid target, in its highlight colour; the plate of the bearing, not
             // hovered, a quarter unit across.
             for (const auto& pPage : vecPlates)
               if (pPage && pPage->m_uCount == 1) {
                 const float* pRow = pPage->m_pInstances[0].arrRows[0];
                 if (std::abs(std::hypot(pRow[0], pRow[1], pRow[2]) - 0.25f) > 1e-4f) return false;
               }
             uint32_t uSprites = 0;
             for (const auto& pPage : tool.getPartMarkers().getBatches())
               if (pPage)
                 for (uint32_t i = 0; i < pPage->m_uCount; ++i) {
                   const BillboardInstance& sprite = pPage->m_pInstances[i];
                   const uint32_t u = pController->getColorHighlight();
                   if (std::abs(sprite.vSize[0] - pController->getConnectionPointScale() * 0.3125f) > 1e-5f ||
                       std::abs(sprite.arrColour[0] - float(u & 255u) / 255.0f) > 1e-3f ||
                       std::abs(sprite.arrColour[2] - float((u >> 16) & 255u) / 255.0f) > 1e-3f)
                     return false;
                   ++uSprites;
                 }
             if (uSprites != 1) return false;
             // The sequence's bearing carries the badge of its row.
             const auto* pSequence = dynamic_cast<const SequenceController*>(pController.get());
             const auto entry = pSequence ? pSequence->m_mapJointEntries.find(pBearing->getId())
                                          : decltype(pSequence->m_mapJointEntries)::const_iterator();
             if (pSequence == nullptr || entry == pSequence->m_mapJointEntries.end()) return false;
             uint32_t uBadges = 0;
             for (const auto& pPage : tool.getBadges().getBatches())
               if (pPage)
                 for (uint32_t i = 0; i < pPage->m_uCount; ++i) {
                   if (int32_t(pPage->m_pInstances[i].uTextureIndex) != entry->second.iIndex) return false;
                   ++uBadges;
                 }
             if (uBadges != 1) return false;
             const frame_readback::Frame frame = frame_readback::readFrame(*g_rigwork);
             if (!frame.valid()) return false;
             // The ring of the hovered marker: 1.25 x a quarter unit across, its ring between 11
             // and 15 of the picture's 16 texels from the centre, in the highlight colour.
             const Vec3 centre = partPoint(pController);
             const Vec3 right = Vec3(glm::inverse(glm::mat4(player.getViewMatrix()))[0]);
             const float fHalf = pController->getConnectionPointScale() * 0.25f * 1.25f * 0.5f;
             const Vec3 c = project(player, centre);
             const float fRing =
                 glm::distance(Vec3(project(player, centre + right * (fHalf * 13.0f / 16.0f))), c);
             seen = Shares();
             const uint32_t uHighlight = pController->getColorHighlight();
             for (int i = 0; i < 64; ++i) {
               const float a = float(i) * 6.2831853f / 64.0f;
               const int x = int(c.x + std::cos(a) * fRing), y = int(c.y + std::sin(a) * fRing);
               if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
               ++seen.iRing;
               seen.iRingOfColour += near(frame.at(x, y), uHighlight, 90);
             }
             // The link's line from the controller to the bearing, in the controller's colour
             // (marked hovered: its highlight colour), checked between the sprite and the bearing's badge.
             Vec3 bearingPoint;
             ConnectTool::jointPoint(*pBearing, bearingPoint);
             for (int i = 0; i <= 20; ++i) {
               const Vec3 p =
                   project(player, glm::mix(centre, bearingPoint, 0.25f + 0.35f * float(i) / 20.0f));
               if (p.z <= 0.0f || p.x < 1 || p.y < 1 || p.x >= float(frame.uWidth - 1) ||
                   p.y >= float(frame.uHeight - 1))
                 continue;
               ++seen.iLine;
               bool bHit = false;
               for (int dy = -1; dy <= 1; ++dy)
                 for (int dx = -1; dx <= 1; ++dx)
                   bHit = bHit || near(frame.at(int(p.x) + dx, int(p.y) + dy), uHighlight, 90);
               seen.iLineOfColour += bHit;
             }
             sSeen = "ring " + std::to_string(seen.iRingOfColour) + "/" + std::to_string(seen.iRing) +
                     " at radius " + std::to_string(fRing) + ", line " + std::to_string(seen.iLineOfColour) +
                     "/" + std::to_string(seen.iLine) + ", centre pixel " +
                     std::to_string(frame.at(int(c.x), int(c.y))[0]) + " " +
                     std::to_string(frame.at(int(c.x), int(c.y))[1]) + " " +
                     std::to_string(frame.at(int(c.x), int(c.y))[2]) + ", ring pixel " +
                     std::to_string(frame.at(int(c.x + fRing), int(c.y))[0]) + " " +
                     std::to_string(frame.at(int(c.x + fRing), int(c.y))[1]) + " " +
                     std::to_string(frame.at(int(c.x + fRing), int(c.y))[2]) + ", highlight " +
                     std::to_string(uHighlight);
             return seen.iRing > 40 && seen.iRingOfColour > seen.iRing * 3 / 4 && seen.iLine > 8 &&
                    seen.iLineOfColour > seen.iLine * 3 / 4;
           },
           "h77-connect-markers"},
          // Put away, the tool leaves nothing in the world.
          {"key 1 puts the connect tool away and its markers go",
           [](MyPlayer&) {
             key(SDL_SCANCODE_1, SDLK_1, true);
             key(SDL_SCANCODE_1, SDLK_1, false);
           },
           [&](MyPlayer& player) {
             const ConnectTool& tool = player.getConnectTool();
             for (const auto& pPage : tool.getPartMarkers().getBatches())
               if (pPage && g_rigworkRenderStateManager->getScene(0).contains(pPage->m_pRenderable.get()))
                 return false;
             for (const auto& pPage : tool.getBearingMarkers().getBatches())
               if (pPage && g_rigworkRenderStateManager->getScene(0).contains(pPage->m_pRenderable.get()))
                 return false;
             // Its lines leave the visualisation's list, and the list's batch is drawn no more.
             const LineBatch* pLines = g_rigworkVisualization->getLineBatch();
             return player.getInventory().getSelectedSlot() == 0 &&
                    g_rigworkVisualization->getLines().empty() && pLines != nullptr &&
                    !g_rigworkRenderStateManager->getScene(0).contains(pLines->getRenderable());
           }},
      });
  EXPECT_EQ(run([&, steps = playSteps(vecSteps, sFailed)](PlayState& play, MyPlayer& player, int i) mutable {
              pPlay = &play;
              return steps(play, player, i);
            }),
            0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sSeen << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// A bearing no part drives, picked with the connect tool: its plate takes the bearing's own
// highlight colour, and the selection's line, listed in the build visualisation's line list, runs
// from the bearing to two units ahead of the eye in that colour.
TEST_F(BuildingProgram, APickedBearingAndItsLineShowTheBearingsOwnHighlightColour) {
  std::string sFailed, sSeen;
  const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");
  std::shared_ptr<Joint> pBearing;
  PlayState* pPlay = nullptr;
  Vec3 ground(NAN);
  auto groundAhead = [&](int i) { return groundCell(ground + Vec3(0.5f + 0.5f * float(i), 1.5f, 0.0f)); };
  auto bearingPoint = [&]() {
    Vec3 point(NAN);
    if (pBearing) ConnectTool::jointPoint(*pBearing, point);
    return point;
  };
  auto project = [&](MyPlayer& player, const Vec3& p) {
    const glm::vec4 clip =
        glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(player.getViewMatrix()) * glm::vec4(p, 1.0f);
    const frame_readback::Frame size = frame_readback::readFrame(*g_rigwork);
    return Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(size.uWidth),
                (0.5f - clip.y / clip.w * 0.5f) * float(size.uHeight), clip.w);
  };
  auto reversed = [](uint32_t u) {
    return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
  };

  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, groundAhead);
  for (Step& step : placeOnBlock(0, kBearing))
    vecSteps.push_back(step);
  vecSteps.insert(
      vecSteps.end(),
      {
          {"a click builds the bearing",
           [&](MyPlayer&) {
             button(SDL_BUTTON_LEFT, true);
             button(SDL_BUTTON_LEFT, false);
           },
           [&](MyPlayer&) {
             for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
               for (const auto& pJoint : g_rigworkCreationManager->getBodyJoints(iBody))
                 if (pJoint && pJoint->getUuid() == kBearing) pBearing = pJoint;
             return pBearing != nullptr;
           }},
          {"key 8 selects the connect tool and the view turns onto the bearing",
           [&](MyPlayer& player) {
             key(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
                 SDLK_1 + MyPlayer::kConnectToolSlot, true);
             key(SDL_Scancode(SDL_SCANCODE_1 + MyPlayer::kConnectToolSlot),
                 SDLK_1 + MyPlayer::kConnectToolSlot, false);
             steer(player, bearingPoint());
           },
           [&](MyPlayer& player) {
             return steer(player, bearingPoint()) &&
                    player.getConnectTool().getHoveredJoint() == int32_t(pBearing->getId());
           }},
          {"the build key goes down on it and picks it", [](MyPlayer&) { button(SDL_BUTTON_LEFT, true); },
           [&](MyPlayer& player) {
             return player.getConnectTool().getSelectedJoint() == int32_t(pBearing->getId());
           }},
          {"the view rises off it: the line runs from the bearing in its highlight colour",
           [&](MyPlayer& player) { steer(player, bearingPoint() + Vec3(0.0f, 0.6f, 0.5f)); },
           [&](MyPlayer& player) {
             if (!steer(player, bearingPoint() + Vec3(0.0f, 0.6f, 0.5f))) return false;
             const ConnectTool& tool = player.getConnectTool();
             const uint32_t uHighlight = pBearing->getColorHighlight();
             // The plate: one, in the bearing's highlight colour (red in the top byte), no picture.
             uint32_t uPlates = 0;
             for (const auto& pPage : tool.getBearingMarkers().getBatches())
               if (pPage)
                 for (uint32_t i = 0; i < pPage->m_uCount; ++i) {
                   if (pPage->m_pInstances[i].uColor != reversed(uHighlight) ||
                       pPage->m_pInstances[i].uTextureIndex != 0)
                     return false;
                   ++uPlates;
                 }
             // The one line, the selection's, from the bearing's point.
             const auto& vecLines = g_rigworkVisualization->getLines();
             if (uPlates != 1 || vecLines.size() != 1 || vecLines[0].m_uValue != reversed(uHighlight))
               return false;
             const Vec3 from(vecLines[0].m_arrStart[0], vecLines[0].m_arrStart[1], vecLines[0].m_arrStart[2]);
             const Vec3 to(vecLines[0].m_arrEnd[0], vecLines[0].m_arrEnd[1], vecLines[0].m_arrEnd[2]);
             if (glm::distance(from, bearingPoint()) > 0.01f) return false;
             const frame_readback::Frame frame = frame_readback::readFrame(*g_rigwork);
             if (!frame.valid()) return false;
             int iLine = 0, iOfColour = 0;
             for (int i = 0; i <= 20; ++i) {
               const Vec3 p = project(player, glm::mix(from, to, 0.15f + 0.5f * float(i) / 20.0f));
               if (p.z <= 0.0f || p.x < 1 || p.y < 1 || p.x >= float(frame.uWidth - 1) ||
                   p.y >= float(frame.uHeight - 1))
                 continue;
               ++iLine;
               bool bHit = false;
               for (int dy = -1; dy <= 1; ++dy)
                 for (int dx = -1; dx <= 1; ++dx)
                   bHit = bHit || near(frame.at(int(p.x) + dx, int(p.y) + dy), uHighlight, 90);
               iOfColour += bHit;
             }
             sSeen = "line " + std::to_string(iOfColour) + "/" + std::to_string(iLine);
             return iLine > 8 && iOfColour > iLine * 3 / 4;
           },
           "h85-connect-bearing-line"},
          {"the key comes up on nothing", [](MyPlayer&) { button(SDL_BUTTON_LEFT, false); },
           [&](MyPlayer& player) { return player.getConnectTool().getSelectedJoint() < 1; }},
      });
  EXPECT_EQ(run([&, steps = playSteps(vecSteps, sFailed)](PlayState& play, MyPlayer& player, int i) mutable {
              pPlay = &play;
              return steps(play, player, i);
            }),
            0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sSeen << ")\n" << m_sLog;
}

} // namespace

} // namespace connect_markers_program_test
