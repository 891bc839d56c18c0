// A cell hands its generator's placements to the creation service on the worker, has the records
// create their creations and the world take the zones when it is applied, and checks the merged
// build's bodies and drops the records at its release.
#include "world/CellCreations.h"
#include "world/Cell.h"
#include "world/World.h"

#include "../terrain/FakeTerrainGenerator.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cell_creations_test {

namespace {

// Drives a Cell through generating, applying and releasing its creations with a fake build service
// in place of the real one, then checks the lookups over interactable records. The fake service
// and the records it returns write into the same counters, so a test can read after each step what
// the cell has caused so far. The steps have to run in that order, since applying and releasing
// work on the records that generating obtained. The lookup tests need no cell and pass hand-made
// records straight to the static functions.
struct Calls {
  std::vector<std::string> vecPlacements;
  int32_t iX = 0, iY = 0;
  uint16_t uWorldId = 0;
  int iApplied = 0, iSplitChecks = 0, iDestroyed = 0;
};

// Counts calls instead of doing work. The counters are held by reference so that the destructor's
// count can still be read once the record is gone, which means they must outlive it.
class RecordingCreations : public CellCreations {
public:
  explicit RecordingCreations(Calls& calls) : m_calls(calls) {}
  ~RecordingCreations() override { ++m_calls.iDestroyed; }
  void apply() override { ++m_calls.iApplied; }
  void queueSplitChecks() override { ++m_calls.iSplitChecks; }
  void collectInteractables(std::vector<CellInteractable>&) const override {}
  Calls& m_calls;
};

class CellCreationsTest : public ::testing::Test {
protected:
  void SetUp() override { m_saved = getCellCreationServices(); }
  // The installed build function captures this fixture, so the saved services go back before the
  // fixture is destroyed; otherwise a later build would call into a dead object.
  void TearDown() override { setCellCreationServices(m_saved); }
  // The service answers with zones (or none) and whether the merged build ran.
  void install(bool bZones, bool bHasZones, bool bZoneBuilt) {
    CellCreationServices services;
    services.fnBuild = [this, bZones, bHasZones, bZoneBuilt](terrain::ITerrainGenerator&,
                                                             const std::vector<terrain::TerrainCreation>& vec,
                                                             int32_t iX, int32_t iY, uint16_t uWorldId) {
      for (const terrain::TerrainCreation& c : vec)
        m_calls.vecPlacements.push_back(c.pathOrJson);
      m_calls.iX = iX;
      m_calls.iY = iY;
      m_calls.uWorldId = uWorldId;
      auto p = std::make_unique<RecordingCreations>(m_calls);
      // Two entries, so that the cases can tell zones taken over (2) from zones left behind (0).
      if (bZones) p->m_zoneTree.resize(2);
      p->m_bHasZones = bHasZones;
      p->m_bZoneBuilt = bZoneBuilt;
      return std::unique_ptr<CellCreations>(std::move(p));
    };
    setCellCreationServices(services);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  CellCreationServices m_saved;
  Calls m_calls;
};

TEST_F(CellCreationsTest, BuiltOnTheWorkerAppliedThenReleased) {
  struct Case {
    const char* szName;
    bool bHasZones, bZoneBuilt, bShutdown;
    size_t uWorldZones;
    int iSplitChecks;
  };
  // The two flags act separately: the world's zones follow bHasZones, the split checks follow
  // bZoneBuilt unless shutting down. The second row shows it, with 0 zones taken but 1 check
  // queued.
  const Case cases[] = {
      {"zones taken and bodies checked", true, true, false, 2, 1},
      {"zones built but not asked for", false, true, false, 0, 1},
      {"ordinary placements only", false, false, false, 0, 0},
      {"released while shutting down", true, true, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Counts start again for each case, as the expected values are per case. Assigning in place
    // keeps the object that the service refers to.
    m_calls = Calls();
    install(true, c.bHasZones, c.bZoneBuilt);
    FakeTerrainGenerator generator;
    terrain::TerrainCreation placement;
    placement.pathOrJson = "?JB:{}";
    // The same placement twice: both must reach the service, so equal placements are not merged.
    generator.m_creations = {placement, placement};
    World world(7);
    // Unequal coordinates of opposite sign, so that swapping x and y on the way to the service
    // would show.
    Cell cell(3, -2, 7);
    cell.m_addedFeatures = CellFeature::Creations;
    cell.generateFeatures(generator);
    EXPECT_EQ(m_calls.vecPlacements.size(), 2u);
    EXPECT_EQ(m_calls.iX, 3);
    EXPECT_EQ(m_calls.iY, -2);
    EXPECT_EQ(m_calls.uWorldId, 7);
    EXPECT_EQ(m_calls.iApplied, 0) << "nothing enters the world on the worker";
    cell.applyCreations(world);
    EXPECT_EQ(m_calls.iApplied, 1);
    EXPECT_EQ(world.m_zoneTree.vecZones.size(), c.uWorldZones);
    // The cell is still alive here, so the destruction counted below comes from the release
    // itself. A shutdown leaves out the split checks but still drops the records.
    cell.releaseRemovedFeatures(c.bShutdown);
    EXPECT_EQ(m_calls.iSplitChecks, c.iSplitChecks);
    EXPECT_EQ(m_calls.iDestroyed, 1) << "the records go at the release";
    // The generator's placements stay for the scripts until the feature goes.
    EXPECT_EQ(cell.getCreations().size(), 2u);
  }
}

// With default services the same three steps must still pass: the generator's single placement is
// kept and the world receives no zones.
TEST_F(CellCreationsTest, WithoutTheServiceOnlyThePlacementsAreKept) {
  setCellCreationServices(CellCreationServices());
  FakeTerrainGenerator generator;
  generator.m_creations.resize(1);
  World world(7);
  Cell cell(0, 0, 7);
  cell.m_addedFeatures = CellFeature::Creations;
  cell.generateFeatures(generator);
  cell.applyCreations(world);
  cell.releaseRemovedFeatures(false);
  EXPECT_EQ(cell.getCreations().size(), 1u);
  EXPECT_TRUE(world.m_zoneTree.vecZones.empty());
}

} // namespace

namespace {

// The scripts' lookups of a cell's interactables by tag, over records in the cell's order.
TEST(CellInteractableTags, SelectedByTagAndByRequiredAndExcludedTags) {
  // Records carry hashed tags while the selection takes strings, so both sides have to go through
  // hashTag to match.
  const auto tags = [](std::initializer_list<const char*> list) {
    std::set<int64_t> set;
    for (const char* sz : list)
      set.insert(CellCreations::hashTag(sz));
    return set;
  };
  const std::vector<CellInteractable> vecAll = {
      {11, Uuid(), tags({"door", "north"})},
      {12, Uuid(), tags({"door"})},
      {13, Uuid(), tags({"lamp", "north"})},
      {14, Uuid(), tags({})},
  };
  struct Case {
    std::vector<std::string> vecTags;
    std::vector<uint32_t> vecExpected;
  };
  // Plain tags must all be present and those after "~" absent. For {"north", "~door"}, 11 and 13
  // have north, 11 drops out for its door, and 13 remains. An empty list sets no condition and
  // selects everything.
  const Case cases[] = {
      {{"door"}, {11, 12}},      {{"door", "north"}, {11}}, {{"north", "~door"}, {13}},
      {{"~north"}, {12, 14}},    {{}, {11, 12, 13, 14}},    {{"gate"}, {}},
      {{"~"}, {11, 12, 13, 14}}, // excludes the empty tag, which none carries
  };
  for (const Case& c : cases) {
    std::string sName;
    for (const std::string& s : c.vecTags)
      sName += s + " ";
    SCOPED_TRACE(sName);
    EXPECT_EQ(CellCreations::selectByTags(vecAll, c.vecTags), c.vecExpected);
  }
  EXPECT_EQ(CellCreations::selectByTag(vecAll, "north"), (std::vector<uint32_t>{11, 13}));
  // A single tag is taken as written: "~door" is a tag of its own.
  EXPECT_TRUE(CellCreations::selectByTag(vecAll, "~door").empty());
  // The hash of the blueprint tags: h * 101 + c over signed bytes, wrapping.
  EXPECT_EQ(CellCreations::hashTag("ab"), 97 * 101 + 98);
  // The byte counts as -1, giving 0 * 101 - 1 = -1; read as unsigned it would give 255 and no
  // longer match.
  EXPECT_EQ(CellCreations::hashTag("\xff"), -1);
  EXPECT_EQ(CellCreations::hashTag(""), 0);
}

// Unlike tags, one matching part is enough, and an empty list selects nothing. Results follow the
// records, not the query: asking for door then lamp still gives 21, 22, 23.
TEST(CellInteractableUuids, SelectedByAnyOfTheParts) {
  const Uuid kLamp = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
  const Uuid kDoor = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
  const Uuid kGate = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
  const std::vector<CellInteractable> vecAll = {{21, kLamp, {}}, {22, kDoor, {}}, {23, kLamp, {}}};
  struct Case {
    const char* szName;
    std::vector<Uuid> vecUuids;
    std::vector<uint32_t> vecExpected;
  };
  const Case cases[] = {
      {"one part", {kLamp}, {21, 23}},
      {"either part, in the cell's order", {kDoor, kLamp}, {21, 22, 23}},
      {"a part the cell has not", {kGate}, {}},
      {"no parts", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellCreations::selectByUuids(vecAll, c.vecUuids), c.vecExpected) << c.szName;
}

} // namespace

} // namespace cell_creations_test
