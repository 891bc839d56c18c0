// The creative game with a friend joined over UDP: the host plays its creative car scenario through
// its window from the main menu, while a second program (the peer, as a friend) joins it over
// 127.0.0.1. The host builds the car with a passenger seat beside the driver's and lets it down;
// the host sits in the driver's seat, the friend walks up and sits in the passenger seat; the host
// drives ten metres: the friend's copy of the car follows the host's, and its character rides along.
// Then the friend gets up and builds a block onto the car, which the host's world holds. The host
// leaves through the pause menu and opens the save again from the creative page; the friend joins
// again and its copy of the creations matches the host's shape for shape.
#include "Boltvale/program/peer/PeerShared.h"
#include "CarScenario.h"
#include "PeerProcess.h"

namespace friend_scenario_program_test {

namespace {

using namespace car_scenario;
using namespace building_driver;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The other player's character in the host's world (the friend's).
std::shared_ptr<Character> friendCharacter() {
  if (g_rigworkPlayerManager == nullptr || g_rigworkCharacterManager == nullptr ||
      g_rigworkMyPlayer == nullptr)
    return nullptr;
  for (const std::shared_ptr<Player>& pOther : g_rigworkPlayerManager->getAllPlayers())
    if (pOther && pOther->m_iCharacterId >= 0 &&
        pOther->m_iCharacterId != g_rigworkMyPlayer->getCharacterId())
      if (auto pCharacter = g_rigworkCharacterManager->getCharacter(pOther->m_iCharacterId))
        return pCharacter;
  return nullptr;
}

PlayState* playState() {
  return g_rigwork != nullptr ? dynamic_cast<PlayState*>(g_rigwork->getCurrentState().get()) : nullptr;
}

// Where the passenger seat stood at a moment, and the friend's character (as the host's world
// holds it, or as the friend's own does).
struct TrailSample {
  long long iMs = 0;
  Vec3 seat{NAN}, character{NAN};
  // The seat and the character as the friend's frame drew them.
  Vec3 drawnSeat{NAN}, drawnCharacter{NAN};
};

std::vector<TrailSample> readTrail(const std::filesystem::path& path) {
  std::vector<TrailSample> vec;
  std::istringstream lines(readAll(path));
  for (std::string sLine; std::getline(lines, sLine);) {
    std::istringstream words(sLine);
    TrailSample sample;
    if (words >> sample.iMs >> sample.seat.x >> sample.seat.y >> sample.seat.z >> sample.character.x >>
        sample.character.y >> sample.character.z >> sample.drawnSeat.x >> sample.drawnSeat.y >>
        sample.drawnSeat.z >> sample.drawnCharacter.x >> sample.drawnCharacter.y >> sample.drawnCharacter.z)
      vec.push_back(sample);
  }
  return vec;
}

// How far a sampled point went, along its way (a car that turns comes that far without ending that
// far from where it started).
template <class Point> float wayLength(const std::vector<TrailSample>& vec, Point point) {
  float fLength = 0.0f;
  for (size_t i = 1; i < vec.size(); ++i)
    if (!std::isnan(point(vec[i]).x) && !std::isnan(point(vec[i - 1]).x))
      fLength += flatDistance(point(vec[i]), point(vec[i - 1]));
  return fLength;
}
const auto kSeatOf = [](const TrailSample& sample) { return sample.seat; };
const auto kCharacterOf = [](const TrailSample& sample) { return sample.character; };

// The host builds, the friend sits, the host drives; the friend builds; the save is opened again and
// the friend joins again.
TEST_F(CreativeScenario, AFriendJoinedOverUdpSeesTheCarDriveRidesInItBuildsOnItAndHoldsItAfterAReopen) {
  using namespace peer_process;
  TempDir peers;
  const std::string sFriend = (peers / "friend.txt").string();
  const std::string sAgain = (peers / "again.txt").string();
  const std::filesystem::path rendezvous = peers / "rendezvous", again = peers / "rendezvous-again";
  const pid_t friendPid = spawnPeer({"friend", rendezvous.string(), sFriend}, peers / "friend");
  pid_t againPid = -1;
  // A friend that ends while the host still plays its part (it lost the connection, say) ends the
  // run there rather than leaving the host waiting on it step after step.
  int iFriendExit = -2;
  auto friendEnded = [&] {
    int iStatus = 0;
    if (iFriendExit == -2 && waitpid(friendPid, &iStatus, WNOHANG) == friendPid)
      iFriendExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return iFriendExit != -2;
  };
  m_fnFirstAbort = [&]() -> std::string {
    return friendEnded() ? "the friend's program ended with " + std::to_string(iFriendExit) : std::string();
  };

  CarBuilder car;
  car.bPassengerSeat = true;
  std::vector<ScenarioStep> vecFirst;
  vecFirst.push_back({"the host listens and tells its friend where", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        PlayState* pPlay = playState();
                        const std::string sLine = pPlay ? game_peer::rendezvousLine(*pPlay) : std::string();
                        if (sLine.empty()) return false;
                        game_peer::writeFile(rendezvous.string(), sLine);
                        return true;
                      }});
  vecFirst.push_back({"the friend joins", [](MyPlayer&) {},
                      [](MyPlayer&) { return friendCharacter() != nullptr; }, nullptr, 8000});
  car.buildOnTheLift(vecFirst);
  car.wire(vecFirst, seat, "", engine);
  car.wire(vecFirst, engine, "L near", nullptr);
  car.wire(vecFirst, engine, "R near", nullptr);
  car.reverse(vecFirst, "R near");
  car.letDown(vecFirst);
  car.sitIn(vecFirst);
  vecFirst.push_back({"the friend walks up to the car and sits in the passenger seat",
                      [&](MyPlayer&) { game_peer::writeFile(sFriend + ".sit", "sit\n"); },
                      [](MyPlayer&) {
                        const std::shared_ptr<Character> pFriend = friendCharacter();
                        const std::shared_ptr<ControllerBase> pSeat = controllerOfKind(kPassengerSeat);
                        return pFriend && pSeat && pFriend->getLockingInteractable() == pSeat;
                      },
                      "friend-host-passenger-seated", 8000});
  // Driven ten metres with the friend beside the driver: every frame the host's passenger seat and
  // the friend's character as the host's world holds them.
  std::vector<TrailSample> vecHostTrail;
  bool bFriendStayedSeated = true;
  Vec3 start(NAN);
  float fTopSpeed = 0.0f;
  auto record = [&] {
    const std::shared_ptr<Character> pFriend = friendCharacter();
    TrailSample sample;
    sample.iMs = nowMs();
    sample.seat = seatPoint(kPassengerSeat);
    if (pFriend) sample.character = pFriend->getWorldPosition();
    vecHostTrail.push_back(sample);
    if (!pFriend || pFriend->getLockingInteractable() != controllerOfKind(kPassengerSeat))
      bFriendStayedSeated = false;
  };
  long long iDriveFrom = 0, iDriveTo = 0;
  vecFirst.push_back({"W drives the car ten metres with the friend in it",
                      [&](MyPlayer&) {
                        start = carPosition();
                        iDriveFrom = nowMs();
                        record();
                        key(SDL_SCANCODE_W, SDLK_w, true);
                      },
                      [&](MyPlayer&) {
                        record();
                        fTopSpeed = std::max(fTopSpeed, carSpeed());
                        return wayLength(vecHostTrail, kSeatOf) > 10.0f;
                      },
                      "friend-host-driving", 6000});
  vecFirst.push_back({"W comes up and the car brakes", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); },
                      [&](MyPlayer&) {
                        record();
                        iDriveTo = nowMs();
                        return carSpeed() < 0.2f * fTopSpeed;
                      },
                      nullptr, 3000});
  // The friend writes its copy of the seat while it sits: it has come the ten metres too.
  vecFirst.push_back({"the friend's copy of the car has come as far", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        const std::vector<TrailSample> vec = readTrail(sFriend + ".trail");
                        return wayLength(vec, kSeatOf) > 9.0f;
                      },
                      nullptr, 3000});
  std::set<uint32_t> setBefore;
  std::set<int32_t> setCarBodies; // the bodies holding shapes before: the car's plate, seats and wheels
  std::string sFriendBlock;
  vecFirst.push_back({"the friend gets up and builds a block onto the car; the host's world holds it",
                      [&](MyPlayer&) {
                        for (const auto& pShape : hostShapes()) {
                          setBefore.insert(pShape->getId());
                          setCarBodies.insert(pShape->getBody()->getBodyId());
                        }
                        game_peer::writeFile(sFriend + ".build", "build\n");
                      },
                      [&](MyPlayer&) {
                        // On a body that stood before, not one of its own on the ground: the
                        // friend aims at the plate, but a wheel beside its free cells may take
                        // the click.
                        for (const auto& pShape : hostShapes())
                          if (!setBefore.count(pShape->getId()) &&
                              setCarBodies.count(pShape->getBody()->getBodyId()) &&
                              g_rigworkShapeManager->isBlock(pShape->getUuid()))
                            sFriendBlock = describe(*pShape);
                        return !sFriendBlock.empty();
                      },
                      "friend-host-block-built", 8000});
  std::vector<std::string> vecLeft;
  vecFirst.push_back({"what the world holds as the player leaves", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        vecLeft = creationSnapshot();
                        return true;
                      }});

  // Reopened: the same creations, and the friend's copy of them once it has joined again.
  std::vector<std::string> vecReopened;
  std::string sHostLines;
  std::vector<ScenarioStep> vecAgain;
  vecAgain.push_back({"the reopened world holds the car as it was left", [](MyPlayer&) {},
                      [&](MyPlayer&) {
                        vecReopened = creationSnapshot();
                        return vecReopened == vecLeft;
                      },
                      "friend-host-reopened", 3000});
  vecAgain.push_back({"the friend joins again and holds what the host holds",
                      [&](MyPlayer&) {
                        againPid = spawnPeer({"rejoin", again.string(), sAgain}, peers / "again");
                      },
                      [&](MyPlayer&) {
                        if (!std::filesystem::exists(again)) {
                          PlayState* pPlay = playState();
                          const std::string sLine = pPlay ? game_peer::rendezvousLine(*pPlay) : std::string();
                          if (sLine.empty()) return false;
                          sHostLines = game_peer::creationLines();
                          game_peer::writeFile(sAgain + ".expect", sHostLines);
                          game_peer::writeFile(again.string(), sLine);
                        }
                        return std::filesystem::exists(sAgain);
                      },
                      "friend-host-rejoined", 8000});

  EXPECT_EQ(scenario("Carpool", vecFirst, vecAgain), 0);
  const int iFriend = friendEnded() ? iFriendExit : waitExitWithin(friendPid, std::chrono::seconds(180));
  const int iAgain = againPid > 0 ? waitExitWithin(againPid, std::chrono::seconds(180)) : -1;
  if (const char* szShots = std::getenv("RIGWORK_SHOT_DIR"); szShots != nullptr)
    std::fprintf(stderr, "friend's frames in %s\n", szShots);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps << " and "
                                 << m_uReopenedSteps << " steps\n"
                                 << logTail() << "\n---- friend ----\n"
                                 << report(peers / "friend");
  // Leaving the game lets the car's linked parts go without an assertion.
  EXPECT_EQ(m_sLog.find("controller->wantsDestroyOrUnload()"), std::string::npos) << logTail();
  EXPECT_EQ(iFriend, 0) << report(peers / "friend");
  EXPECT_EQ(iAgain, 0) << report(peers / "again");
  EXPECT_EQ(m_uReopenedSteps, vecAgain.size());

  // a) The friend's copy of the seat followed the host's while it drove: each place the friend saw
  // is one the host's seat passed through shortly before (the copy may lag by its interpolation).
  const std::vector<TrailSample> vecFriendTrail = readTrail(sFriend + ".trail");
  int iCompared = 0;
  float fWorst = 0.0f;
  for (const TrailSample& seen : vecFriendTrail) {
    if (seen.iMs < iDriveFrom || seen.iMs > iDriveTo) continue;
    float fNearest = INFINITY;
    for (const TrailSample& host : vecHostTrail)
      if (host.iMs <= seen.iMs + 200 && host.iMs >= seen.iMs - 2000)
        fNearest = std::min(fNearest, glm::distance(host.seat, seen.seat));
    fWorst = std::max(fWorst, fNearest);
    ++iCompared;
  }
  std::fprintf(
      stderr,
      "%d samples of the friend's copy while the host drove, the farthest %.3f m off the host's way\n",
      iCompared, double(fWorst));
  EXPECT_GE(iCompared, 10) << "friend samples while the host drove";
  EXPECT_LT(fWorst, 0.5f) << "the friend's copy strays from where the host's seat went";
  // b) The friend rode: on the host its character stayed in the passenger seat and came as far as
  // the car; on its own side its character kept its place by its copy of the seat, as its frames
  // drew both (the seat's last tick runs ahead of the drawn moment by as much as a loaded machine's
  // frame, so a tick-time seat against the drawn character measures the machine, not the ride).
  EXPECT_TRUE(bFriendStayedSeated);
  ASSERT_GE(vecHostTrail.size(), 2u);
  EXPECT_GT(wayLength(vecHostTrail, kCharacterOf), 9.0f);
  float fDrift = 0.0f;
  for (const TrailSample& seen : vecFriendTrail)
    fDrift = std::max(fDrift, std::fabs(glm::distance(seen.drawnCharacter, seen.drawnSeat) -
                                        glm::distance(vecFriendTrail.front().drawnCharacter,
                                                      vecFriendTrail.front().drawnSeat)));
  std::fprintf(stderr, "the friend's character kept within %.3f m of its place by the seat\n",
               double(fDrift));
  EXPECT_LT(fDrift, 0.3f) << "the friend's character moved about in its seat";
  // c) The friend's block is on the car in the host's world, and in the friend's as it wrote it.
  ASSERT_FALSE(sFriendBlock.empty());
  EXPECT_EQ(readAll(sFriend + ".built"), sFriendBlock + "\n");
  // d) After the reopen the friend holds the host's creations shape for shape.
  EXPECT_FALSE(sHostLines.empty());
  EXPECT_EQ(game_peer::withoutOrigins(readAll(sAgain)), game_peer::withoutOrigins(sHostLines));
}

} // namespace

} // namespace friend_scenario_program_test
