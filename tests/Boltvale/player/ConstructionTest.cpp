// The client's build logic and its grid functions: the cell and surface placement tables, the
// rotation steps, a press and release that builds one block on the ground with its 109-byte
// request, releases that build nothing, a block dragged within its reach (longer for the builder) with
// its resize sound, the chat line record's bytes and cut, and the empty frustum.
#include "Boltvale/player/Construction.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/GridFunctions.h"
#include "Boltvale/player/MyPlayer.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/ChatMessage.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/Frustum.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

#include <memory>
#include <string>
#include <vector>

namespace construction_test {

namespace {

TEST(GridFunctions, AxesCellsAndSurfacePositions) {
  EXPECT_EQ(dominantAxis(Vec3(-1.0f, 0.5f, 0.0f)), Vec3i(-1, 0, 0));
  EXPECT_EQ(dominantAxis(Vec3(0.3f, 0.3f, 0.0f)), Vec3i(1, 0, 0));
  EXPECT_EQ(dominantAxis(Vec3(0.5f, 0.0f, -0.5f)), Vec3i(1, 0, 0)) << "ties of x and z go to x";
  EXPECT_EQ(dominantAxis(Vec3(0.0f)), Vec3i(1, 0, 0));
  EXPECT_EQ(dominantAxis(Vec3(0.1f, -0.2f, -0.9f)), Vec3i(0, 0, -1));
  EXPECT_EQ(adjacentCell(Vec3(1, 0, 0), Vec3(1.0f, 0.1f, 0.1f)), Vec3i(4, 0, 0));
  EXPECT_EQ(adjacentCell(Vec3(0, 0, -1), Vec3(0.1f, 0.1f, 0.0f)), Vec3i(0, 0, -1));
  struct Case {
    Vec3 n, p;
    Vec3i size, z, x, expected;
  };
  for (const Case& c : {
           Case{{0, 0, 1}, {0.3f, 0.3f, 1.0f}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {1, 1, 4}},
           // An even extent puts the nearest grid line in its middle.
           Case{{0, 0, 1}, {0.3f, 0.3f, 0.0f}, {2, 2, 1}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}},
           // On a downward face the box hangs below it.
           Case{{0, 0, -1}, {0.1f, 0.1f, 0.0f}, {1, 1, 2}, {0, 0, 1}, {1, 0, 0}, {0, 0, -2}},
       })
    EXPECT_EQ(gridPositionOnSurface(c.n, c.p, c.size, c.z, c.x), c.expected) << c.p.x << " " << c.n.z;
  Vec3 hit;
  EXPECT_FLOAT_EQ(rayPlaneIntersect(Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 3), Vec3(0, 0, -1), hit), 2.0f);
  EXPECT_EQ(hit, Vec3(0, 0, 1));
  EXPECT_EQ(perpendicularAxis(Vec3i(0, 0, -1)), Vec3i(1, 0, 0));
  EXPECT_EQ(perpendicularAxis(Vec3i(0, 1, 0)), Vec3i(0, 0, -1));
  Vec3i v(1, 2, 3);
  EXPECT_EQ(getVec3iComponent(v, 5), 3);
  BlockCellHit box;
  box.firstCorner = Vec3i(0, 5, -1);
  box.secondCorner = Vec3i(3, 2, 4);
  EXPECT_EQ(box.getMin(), Vec3i(0, 2, -1));
}

// The cell floor rounds down on both sides of zero and at the edges of float precision, and has
// no answer (INT32_MIN) where the floor leaves the integers.
TEST(GridFunctions, CellFloorsRoundDownAndRefuseWhatHasNoInteger) {
  struct Case {
    float f;
    int32_t iExpected;
  };
  for (const Case& c : {
           Case{0.0f, 0},
           Case{-0.0f, 0},
           Case{0.999f, 0},
           Case{-0.001f, -1},
           Case{-1.0f, -1},
           Case{-1.5f, -2},
           Case{2.5f, 2},
           Case{8388607.5f, 8388607},
           Case{-8388607.5f, -8388608},
           Case{16777217.0f, 16777216},
           Case{-2147483648.0f, INT32_MIN},
           Case{2147483520.0f, 2147483520},
           Case{2147483648.0f, INT32_MIN},
           Case{-3.0e9f, INT32_MIN},
           Case{std::nanf(""), INT32_MIN},
           Case{std::numeric_limits<float>::infinity(), INT32_MIN},
       })
    EXPECT_EQ(floorToCell(c.f), c.iExpected) << c.f;
}

TEST(ConstructionRotation, StepsWrapBothWays) {
  struct Case {
    int32_t iFrom;
    bool bForward;
    int32_t iCount, iTo;
  };
  for (const Case& c : {Case{23, true, 24, 0}, Case{0, false, 24, 23}, Case{5, true, 24, 6},
                        Case{0, false, 0, 23}, Case{3, true, 4, 0}, Case{0, false, 4, 3}})
    EXPECT_EQ(Construction::stepRotation(c.iFrom, c.bForward, c.iCount), c.iTo)
        << c.iFrom << " " << c.bForward;
}

// A ground hit at the point, looking down from above and to the south.
RaycastResult groundHit(const Vec3& point) {
  RaycastResult hit;
  hit.valid = 1;
  hit.type = PhysicsProxyType::TerrainSurface;
  hit.originWorld = btVector3(point.x, point.y - 2.0f, point.z + 2.0f);
  hit.directionWorld = btVector3(0.0f, 2.0f, -2.0f);
  hit.pointWorld = btVector3(point.x, point.y, point.z);
  hit.normalWorld = btVector3(0, 0, 1);
  hit.normalLocal = btVector3(0, 0, 1);
  hit.pointLocal = hit.pointWorld;
  return hit;
}

class ConstructionTest : public ::testing::Test {
protected:
  ConstructionTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& air = m_shapes.m_shapeMap[m_notBuildable];
    air.m_uuid = m_notBuildable;
    air.m_uFlags = 0;
    auto pCharacter = std::make_shared<Character>(40);
    pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(pCharacter);
    auto pPlayer = m_players.addPlayer(3);
    pPlayer->m_iCharacterId = 40;
    m_construction.setRequestQueues(&m_queues);
  }

  const Uuid m_block = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  const Uuid m_notBuildable = Uuid::fromString("00000000-0000-4000-8000-000000000001");
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  MyPlayer m_player{3};
  Client2ServerEvents m_queues;
  AudioManager m_audio; // before the build logic, which makes its resize sound there
  Construction m_construction;
};

TEST_F(ConstructionTest, PressAndReleaseOverTheGroundQueuesOneBlockWithItsBytes) {
  m_construction.setItem({m_block, 7, 1});
  const RaycastResult hit = groundHit(Vec3(0.3f, 0.3f, 0.0f));
  EXPECT_FALSE(m_construction.update(Construction::NoInput, hit, 0.025f));
  EXPECT_EQ(m_construction.getValidity(), Construction::Valid);
  EXPECT_FALSE(m_construction.update(Construction::KeyPressed, hit, 0.025f));
  EXPECT_EQ(m_construction.getState(), Construction::Dragging) << "the press already placed it";
  EXPECT_TRUE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
  EXPECT_EQ(m_construction.getState(), Construction::Idle);
  ASSERT_EQ(m_queues.getQueuedCount(), 1u);

  uint8_t arrBytes[CreateShapeRecord::kSize];
  m_construction.makeRequest().toBytes(arrBytes);
  std::vector<uint8_t> vecExpected = {0, 0, 0, 0, 0, 0, 0, 0, 2};
  vecExpected.insert(vecExpected.end(), m_block.m_arrBytes.begin(), m_block.m_arrBytes.end());
  vecExpected.insert(vecExpected.end(), m_block.m_arrBytes.begin(), m_block.m_arrBytes.end());
  for (int32_t i : {1, 1, 0, /*x*/ 1, 0, 0, /*z*/ 0, 0, 1, /*attach*/ 1, 1, 0, /*size*/ 1, 1, 1, /*qty*/ 1,
                    /*slot*/ 0})
    for (int b = 0; b < 4; ++b)
      vecExpected.push_back(uint8_t(uint32_t(i) >> (8 * b)));
  ASSERT_EQ(vecExpected.size(), 109u);
  EXPECT_EQ(std::vector<uint8_t>(arrBytes, arrBytes + 109), vecExpected);
}

TEST_F(ConstructionTest, ReleasesThatCannotBuildQueueNothing) {
  // An item that is no shape, a release without a press, a hit that is no target.
  m_construction.setItem({m_notBuildable, 1, 1});
  const RaycastResult hit = groundHit(Vec3(0.3f, 0.3f, 0.0f));
  EXPECT_FALSE(m_construction.update(Construction::KeyPressed, hit, 0.025f));
  EXPECT_FALSE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
  m_construction.setItem({m_block, 1, 1});
  EXPECT_FALSE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
  RaycastResult nothing;
  EXPECT_FALSE(m_construction.update(Construction::KeyPressed, nothing, 0.025f));
  EXPECT_FALSE(m_construction.update(Construction::KeyReleased, nothing, 0.025f));
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  // Without a local character the candidate is never valid.
  m_players.getPlayer(3)->m_iCharacterId = -1;
  EXPECT_FALSE(m_construction.update(Construction::KeyPressed, hit, 0.025f));
  EXPECT_FALSE(m_construction.update(Construction::KeyReleased, hit, 0.025f));
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

TEST_F(ConstructionTest, ADragAlongTheGroundGrowsTheBlockWithinTheReachWithItsSound) {
  struct Case {
    const char* szName;
    Uuid characterType;
    float fX; // where the ray meets the drag plane along x
    int32_t iSizeX;
    int32_t iLimit;
  };
  for (const Case& c : {Case{"walker, 20 cells", Uuid(), 5.1f, 16, 15},
                        Case{"builder, 20 cells", Character::kBuilderType, 5.1f, 21, 63},
                        Case{"builder, 90 cells", Character::kBuilderType, 22.6f, 64, 63}}) {
    m_characters.getCharacter(40)->m_uidCharacterType = c.characterType;
    const size_t uBefore = m_queues.getQueuedCount();
    const std::shared_ptr<AudioEvent> pSound = m_construction.getResizeSound();
    ASSERT_TRUE(pSound);
    EXPECT_EQ(pSound->getName(), "Construction - Resize");
    m_construction.setItem({m_block, 1, 1});
    EXPECT_FALSE(m_construction.update(Construction::KeyPressed, groundHit(Vec3(0.1f, 0.1f, 0.0f)), 0.025f));
    pSound->stop();
    RaycastResult far = groundHit(Vec3(c.fX, 0.1f, 0.0f));
    EXPECT_FALSE(m_construction.update(Construction::KeyHeld, far, 0.025f)) << c.szName;
    EXPECT_EQ(m_construction.getSize(), Vec3i(c.iSizeX, 1, 1)) << c.szName;
    EXPECT_EQ(m_construction.getPosition(), Vec3i(0, 0, 0)) << c.szName;
    EXPECT_TRUE(pSound->isStarting()) << c.szName;
    EXPECT_NEAR(pSound->getPosition().x, float(c.iSizeX) * 0.125f, 1e-5f) << c.szName;
    // The last value set is the newest of the smoothed four: a drag sets one per size change.
    EXPECT_GT(pSound->getParameter("size"), 0.0f) << c.szName;
    EXPECT_TRUE(m_construction.update(Construction::KeyReleased, far, 0.025f)) << c.szName;
    ASSERT_EQ(m_queues.getQueuedCount(), uBefore + 1) << c.szName;
    EXPECT_EQ(m_construction.makeRequest().size, Vec3i(c.iSizeX, 1, 1)) << c.szName;
  }
}

TEST_F(ConstructionTest, TheResizeSoundTakesTheVolumeOverTheReachSquared) {
  const std::shared_ptr<AudioEvent> pSound = m_construction.getResizeSound();
  ASSERT_TRUE(pSound);
  m_construction.setItem({m_block, 1, 1});
  m_construction.update(Construction::KeyPressed, groundHit(Vec3(0.1f, 0.1f, 0.0f)), 0.025f);
  m_construction.update(Construction::KeyHeld, groundHit(Vec3(1.1f, 0.1f, 0.0f)), 0.025f);
  ASSERT_EQ(m_construction.getSize(), Vec3i(5, 1, 1));
  EXPECT_NEAR(pSound->getParameter("size"), 5.0f / 225.0f, 1e-6f);
  // The same size again sets nothing more.
  m_construction.update(Construction::KeyHeld, groundHit(Vec3(1.1f, 0.1f, 0.0f)), 0.025f);
  EXPECT_NEAR(pSound->getParameter("size"), 5.0f / 225.0f, 1e-6f);
}

// The held part's arrows lie on its face: for each face normal, the four steps are single cells
// across the face, two by two opposite, turning a quarter turn each about the normal.
TEST(ConstructionLockArrows, TheFourStepsLieAcrossTheFaceAQuarterTurnApart) {
  for (const Vec3i& n :
       {Vec3i(0, 0, 1), Vec3i(0, 0, -1), Vec3i(1, 0, 0), Vec3i(-1, 0, 0), Vec3i(0, 1, 0), Vec3i(0, -1, 0)}) {
    SCOPED_TRACE(::testing::Message() << n.x << "," << n.y << "," << n.z);
    const std::array<Vec3i, 4> arr = Construction::lockArrowOffsets(n);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(std::abs(arr[i].x) + std::abs(arr[i].y) + std::abs(arr[i].z), 1) << i;
      EXPECT_EQ(arr[i].x * n.x + arr[i].y * n.y + arr[i].z * n.z, 0) << i << " lies across the face";
      // The next one is this one turned a quarter turn about the normal (counter-clockwise).
      const Vec3i& v = arr[i];
      EXPECT_EQ(arr[(i + 1) % 4], Vec3i(n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x))
          << i;
    }
  }
}

TEST(ChatMessageRecord, StreamBytesAndTheCutAtFiveHundredTwelveCodePoints) {
  ChatMessage message;
  message.m_time = 0x65000000;
  message.m_sText = "hi";
  BitStream stream;
  message.write(stream);
  ASSERT_EQ(stream.GetNumberOfBitsUsed(), 112u);
  const std::vector<uint8_t> vecExpected = {0, 0, 0, 0, 0x65, 0, 0, 0, 0, 0, 0, 2, 0x68, 0x69};
  EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + 14), vecExpected);
  ChatMessage back;
  back.read(stream);
  EXPECT_EQ(back.m_time, 0x65000000);
  EXPECT_EQ(back.m_sText, "hi");
  EXPECT_EQ(back.m_sSender, "");

  const std::string sTwo = "\xC3\xA9";
  auto repeat = [](const std::string& s, int n) {
    std::string sOut;
    for (int i = 0; i < n; ++i)
      sOut += s;
    return sOut;
  };
  struct Case {
    std::string sSource;
    uint32_t uBytes;
  };
  for (const Case& c :
       {Case{std::string(600, 'a'), 512}, Case{repeat(sTwo, 512), 1024}, Case{repeat(sTwo, 513), 1024},
        Case{std::string(512, 'a') + "\x80\x80\x80", 515}, Case{"", 0}}) {
    std::string sCut;
    EXPECT_EQ(truncateToCodePoints(c.sSource, sCut), c.uBytes);
    EXPECT_EQ(sCut, c.sSource.substr(0, c.uBytes));
  }
  // A record cut inside its text keeps the length, filled with zeros.
  BitStream cut(vecExpected.data(), 13, true);
  ChatMessage partial;
  partial.read(cut);
  EXPECT_EQ(partial.m_sText, std::string(2, '\0'));
}

TEST(FrustumRecord, TheDefaultHasZeroPlanesAndVectors) {
  const Frustum frustum;
  for (const auto& plane : frustum.arrPlanes)
    for (float f : plane)
      EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(frustum.cameraPosition, Vec3(0.0f));
  EXPECT_EQ(frustum.viewDirection, Vec3(0.0f));
  EXPECT_EQ(frustum.scaledViewDirection, Vec3(0.0f));
}

} // namespace

} // namespace construction_test
