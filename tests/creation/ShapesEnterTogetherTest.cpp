// Many shapes entering one body together (an imported creation's) end with the same children,
// touching lists, pipe links, compound and mass as the same shapes entering one by one, and the
// body's compound stays sound for what comes after (queries, removals, more shapes).
#include "body/RigidBody.h"
#include "creation/BlockAndPipeShapes.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shapes_enter_together_test {

namespace {

const Uuid kBlock = Uuid::fromString("e3000000-0000-4000-8000-000000000001");
// A one-cell pipe open on both x faces.
const Uuid kPipe = Uuid::fromString("e3000000-0000-4000-8000-000000000002");
// No definition: the compound holds a box of its cells in its place.
const Uuid kUnknown = Uuid::fromString("e3000000-0000-4000-8000-000000000003");

struct Placed {
  Vec3i position;
  Uuid uuid = kBlock;
  Vec3i size{1, 1, 1};
  Vec3i zAxis{0, 0, 1}, xAxis{1, 0, 0};
};

// What a body ends with, by shape id so that the two bodies' shapes compare.
struct Outcome {
  std::vector<uint32_t> vecOrder;                     // ids by child index (as offsets from the first)
  std::vector<std::multiset<uint32_t>> vecNeighbours; // by child index, the neighbours' offsets
  std::vector<std::set<uint32_t>> vecPipeLinks;
  std::vector<std::pair<btVector3, btVector3>> vecBoxes;
  float fMass = 0.0f;
  bool operator==(const Outcome&) const = default;
};

class ShapesEnterTogether : public ::testing::Test {
public:
  void SetUp() override { registerBlockAndPipe(m_shapes, kBlock, kPipe); }

  std::shared_ptr<RigidBody> body() {
    auto pBody = std::make_shared<StaticBody>(m_iNextBody++);
    NetObj::setSelf(pBody);
    m_pCreations->addBody(pBody, nullptr);
    return pBody;
  }
  std::vector<std::shared_ptr<ChildShape>> make(const std::vector<Placed>& vecPlaced) {
    std::vector<std::shared_ptr<ChildShape>> vecOut;
    for (const Placed& placed : vecPlaced) {
      auto p = std::make_shared<ChildShape>(m_uNextId++, placed.uuid, placed.position, placed.zAxis,
                                            placed.xAxis, placed.size, 0xFFu);
      NetObj::setSelf(p);
      m_pCreations->addChildShape(p);
      vecOut.push_back(p);
    }
    return vecOut;
  }
  Outcome outcome(const RigidBody& body) const {
    Outcome out;
    const auto& vecChildren = body.getChildShapes();
    const uint32_t uFirst =
        vecChildren.empty()
            ? 0
            : std::min_element(vecChildren.begin(), vecChildren.end(),
                               [](const auto& a, const auto& b) { return a->getId() < b->getId(); })
                  ->get()
                  ->getId();
    EXPECT_EQ(body.m_vecShapeNeighbours.size(), vecChildren.size());
    EXPECT_EQ(body.m_compound.size(), int32_t(vecChildren.size()));
    for (size_t i = 0; i < vecChildren.size(); ++i) {
      EXPECT_EQ(vecChildren[i]->getChildIndex(), int32_t(i));
      out.vecOrder.push_back(vecChildren[i]->getId() - uFirst);
      std::multiset<uint32_t> neighbours;
      for (int32_t j : body.m_vecShapeNeighbours[i])
        neighbours.insert(vecChildren[size_t(j)]->getId() - uFirst);
      out.vecNeighbours.push_back(neighbours);
      std::set<uint32_t> links;
      for (int32_t k : vecChildren[i]->m_setPipeLinks)
        links.insert(vecChildren[size_t(k)]->getId() - uFirst);
      out.vecPipeLinks.push_back(links);
      btVector3 min, max;
      EXPECT_TRUE(body.m_compound.getChildBounds(int32_t(i), min, max));
      out.vecBoxes.emplace_back(min, max);
    }
    out.fMass = body.getMass();
    return out;
  }

  AssertCapture m_asserts;
  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  ShapeManager m_shapes;
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  int32_t m_iNextBody = 10;
  uint32_t m_uNextId = 1;
};

std::vector<Placed> plate(int32_t iSide, const Uuid& uuid = kBlock, int32_t iZ = 0) {
  std::vector<Placed> vecOut;
  for (int32_t y = 0; y < iSide; ++y)
    for (int32_t x = 0; x < iSide; ++x)
      vecOut.push_back(Placed{Vec3i(x, y, iZ), uuid});
  return vecOut;
}

struct TogetherCase {
  const char* szName;
  std::vector<Placed> vecBefore; // entered one by one first, into both bodies
  std::vector<Placed> vecTogether;
};

std::vector<TogetherCase> togetherCases() {
  std::vector<TogetherCase> vecCases;
  vecCases.push_back({"a plate of blocks", {}, plate(12)});
  vecCases.push_back({"a row of pipes, linked where their openings meet", {}, {}});
  for (int32_t x = -30; x < 40; ++x)
    vecCases.back().vecTogether.push_back(Placed{Vec3i(x, 0, 0), kPipe});
  // Turned a quarter about z, the openings point along y.
  vecCases.back().vecTogether.push_back(Placed{Vec3i(1, 1, 0), kPipe, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}});
  vecCases.push_back({"blocks of several cells beside one-cell blocks and unknown shapes",
                      {},
                      {Placed{Vec3i(0, 0, 0), kBlock, {4, 2, 1}}, Placed{Vec3i(4, 0, 0)},
                       Placed{Vec3i(0, 2, 0), kBlock, {1, 1, 3}}, Placed{Vec3i(1, 2, 0), kUnknown},
                       Placed{Vec3i(-1, -1, -1), kUnknown}, Placed{Vec3i(2, 0, 1), kBlock, {2, 2, 2}},
                       Placed{Vec3i(-2, 0, 0), kBlock, {2, 1, 1}}}});
  for (const Placed& placed : plate(8, kBlock, 3))
    vecCases.back().vecTogether.push_back(placed);
  // Too far apart for a table of cells: the tree answers. (Fewer than 64 shapes, or fewer than a
  // quarter of the body's, are not worth a table either: the cases are larger.)
  vecCases.push_back({"blocks far apart", {}, {Placed{Vec3i(0, 0, 0)}, Placed{Vec3i(1, 0, 0)}}});
  for (int32_t i = 0; i < 70; ++i)
    vecCases.back().vecTogether.push_back(Placed{Vec3i(4000 * i, -3000 * i, 0)});
  vecCases.back().vecTogether.push_back(Placed{Vec3i(4001, -3000, 0)});
  vecCases.push_back({"into a body that holds shapes", plate(5), plate(9, kBlock, 1)});
  vecCases.back().vecTogether.push_back(Placed{Vec3i(5, 0, 0)});
  vecCases.push_back({"at negative cells", {}, plate(9, kPipe, -7)});
  for (Placed& placed : vecCases.back().vecTogether)
    placed.position = Vec3i(placed.position - glm::ivec3(9, 9, 0));
  return vecCases;
}

TEST_F(ShapesEnterTogether, GiveTheListsLinksAndCompoundOfEnteringOneByOne) {
  for (const TogetherCase& c : togetherCases()) {
    SCOPED_TRACE(c.szName);
    const std::shared_ptr<RigidBody> pAlone = body(), pTogether = body();
    for (const auto& p : make(c.vecBefore))
      m_pCreations->mergeIntoBody(p, pAlone);
    for (const auto& p : make(c.vecTogether))
      m_pCreations->mergeIntoBody(p, pAlone);
    m_pCreations->mergeIntoBody(make(c.vecBefore), pTogether);
    m_pCreations->mergeIntoBody(make(c.vecTogether), pTogether);
    const Outcome alone = outcome(*pAlone), together = outcome(*pTogether);
    EXPECT_EQ(together.vecOrder, alone.vecOrder);
    EXPECT_EQ(together.vecNeighbours, alone.vecNeighbours);
    EXPECT_EQ(together.vecPipeLinks, alone.vecPipeLinks);
    EXPECT_EQ(together.vecBoxes, alone.vecBoxes);
    EXPECT_FLOAT_EQ(together.fMass, alone.fMass);
    // Something to find: each case has touching shapes.
    size_t uPairs = 0;
    for (const auto& neighbours : alone.vecNeighbours)
      uPairs += neighbours.size();
    EXPECT_GT(uPairs, 0u);
  }
  EXPECT_TRUE(m_asserts.texts().empty());
}

// After entering together, the compound answers box queries for every child, children can leave
// (each has its place in the tree) and more can enter one by one.
TEST_F(ShapesEnterTogether, LeaveTheBodyReadyForQueriesRemovalsAndMoreShapes) {
  const std::shared_ptr<RigidBody> pBody = body();
  std::vector<std::shared_ptr<ChildShape>> vecPlate = make(plate(10));
  m_pCreations->mergeIntoBody(vecPlate, pBody);
  EXPECT_FALSE(pBody->m_compound.hasCellIndex()) << "the table is for the entering shapes' queries only";
  for (int32_t i = 0; i < pBody->m_compound.size(); ++i) {
    btVector3 min, max;
    ASSERT_TRUE(pBody->m_compound.getChildBounds(i, min, max));
    std::vector<int32_t> vecFound;
    pBody->m_compound.query((min + max) * 0.5f, (min + max) * 0.5f, vecFound);
    EXPECT_EQ(vecFound, std::vector<int32_t>{i});
  }
  for (size_t i : {0u, 55u, 99u, 10u})
    m_pCreations->removeChildShape(vecPlate[i]->getId());
  for (const auto& p : make({Placed{Vec3i(0, 0, 0)}, Placed{Vec3i(5, 5, 0)}}))
    m_pCreations->mergeIntoBody(p, pBody);
  // Every shape's list holds exactly the shapes whose cells share a face with it.
  const auto& vecChildren = pBody->getChildShapes();
  ASSERT_EQ(vecChildren.size(), 98u);
  for (size_t i = 0; i < vecChildren.size(); ++i) {
    std::multiset<uint32_t> wanted, got;
    for (size_t j = 0; j < vecChildren.size(); ++j) {
      const Vec3i d = vecChildren[i]->getPosition() - vecChildren[j]->getPosition();
      if (std::abs(d.x) + std::abs(d.y) + std::abs(d.z) == 1) wanted.insert(vecChildren[j]->getId());
    }
    for (int32_t j : pBody->m_vecShapeNeighbours[i])
      got.insert(vecChildren[size_t(j)]->getId());
    EXPECT_EQ(got, wanted) << "shape " << vecChildren[i]->getId();
  }
  EXPECT_TRUE(m_asserts.texts().empty());
}

TEST_F(ShapesEnterTogether, AShapeAlreadyInABodyIsLeftOut) {
  const std::shared_ptr<RigidBody> pBody = body(), pOther = body();
  std::vector<std::shared_ptr<ChildShape>> vecShapes = make(plate(2));
  ASSERT_TRUE(pOther->addChildShape(vecShapes[1]));
  EXPECT_EQ(pBody->addChildShapes(vecShapes), 3u);
  EXPECT_TRUE(m_asserts.saw("pChildShape->m_currentIdx == -1"));
  EXPECT_EQ(vecShapes[1]->getBody(), pOther);
  EXPECT_EQ(pBody->getShapeCount(), 3u);
  EXPECT_EQ(pBody->m_compound.size(), 3);
}

} // namespace

} // namespace shapes_enter_together_test
