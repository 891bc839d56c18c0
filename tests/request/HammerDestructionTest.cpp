// The shipped sledgehammer against the shipped shapes: every block material and a part give way to
// its blows, the harder ones after more of them, by the chance its destruction table gives the
// shape's quality level.
#include "RequestTestWorld.h"

#include "core/io/DirectoryManager.h"
#include "gameplay/MeleeManager.h"
#include "request/HitDestruction.h"
#include "request/RequestManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace hammer_destruction_test {

namespace {

class HammerDestructionTest : public RequestTestWorld {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_pShapes.reset();
    m_pShapes = std::make_unique<ShapeManager>();
    ASSERT_TRUE(m_pShapes->loadGameShapeSets());
    m_melee.loadAttackFile("$GAME_DATA/Melee/attacks.json");
  }

  Uuid shapeNamed(const std::string& sName) const {
    for (const auto& [uuid, def] : m_pShapes->m_shapeMap)
      if (def.m_name == sName) return uuid;
    return Uuid();
  }

  std::unique_ptr<DirectoryManager> m_pDirectories;
  MeleeManager m_melee;
  RequestManager m_requests; // takes the blows' destroy requests
};

TEST_F(HammerDestructionTest, EveryMaterialGivesWayToTheHammerTheHarderAfterMoreBlows) {
  // The hammer's own attack, by the uuid the tool swings.
  const MeleeAttackDefinition* pAttack =
      m_melee.findAttack(Uuid::fromString("e7fa1286-152e-463b-a126-100478f50aa8"));
  ASSERT_NE(pAttack, nullptr);
  EXPECT_EQ(m_melee.getAttackUuid("Sledgehammer"), Uuid::fromString("e7fa1286-152e-463b-a126-100478f50aa8"));
  HitDestructionTable table;
  table.mapChanceByLevel = pAttack->destruction.mapChanceByQuality;
  table.fRadius = pAttack->destruction.fRadius;

  // Of a hundred blows whose draws are spread evenly over [0, 1), how many break the shape.
  const struct {
    const char* szShape;
    int32_t iQuality;
    int iBroken;
  } arrRows[] = {
      {"Glass block", 1, 100},   {"Wood block", 3, 25}, {"Plastic block", 4, 20}, {"Rubber block", 5, 15},
      {"Concrete block", 6, 10}, {"Metal block", 7, 7}, {"Bearing", 3, 25},       {"Wheel", 3, 25},
  };
  std::shared_ptr<RigidBody> pBody = addBody(1, 1, true);
  uint32_t uShapeId = 10;
  int iSofterBroken = 101;
  for (const auto& row : arrRows) {
    SCOPED_TRACE(row.szShape);
    const Uuid uuid = shapeNamed(row.szShape);
    ASSERT_FALSE(uuid.isNil());
    EXPECT_EQ(m_pShapes->getQualityLevel(uuid), row.iQuality);
    // Each shape a few cells above the last, alone in its cell.
    ++uShapeId;
    std::shared_ptr<ChildShape> pShape =
        addChildShape(pBody, uShapeId, uuid, Vec3i(0, 0, 4 * int32_t(uShapeId)), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    int iBroken = 0;
    for (uint32_t k = 0; k < 100; ++k) {
      const uint32_t uDraw = uint32_t((double(k) + 0.5) / 100.0 * 4294967296.0);
      const Vec3 centre(0.125f, 0.125f, float(pShape->getPosition().z) * 0.25f + 0.125f);
      iBroken +=
          tryDestroyByHit(*pShape, centre + Vec3(0, 0, 0.125f), Vec3(0, 0, -1), table, [=] { return uDraw; });
    }
    EXPECT_EQ(iBroken, row.iBroken);
    // Every shipped material breaks within fifteen blows on average; no block that is harder (the
    // rows go from soft to hard) gives way more often than a softer one.
    EXPECT_GE(iBroken * 15, 100);
    if (std::string(row.szShape).find(" block") != std::string::npos) {
      EXPECT_LE(iBroken, iSofterBroken);
      iSofterBroken = iBroken;
    }
  }
}

} // namespace

} // namespace hammer_destruction_test
