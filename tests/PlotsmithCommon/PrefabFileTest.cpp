// Prefab files: the selection (or the whole tile) written as a .prefab file and read back into the
// creation arguments of one instance; the header and group layout; files that are cut short or
// damaged refused whole with the file and the record named; prefabs that contain themselves or
// nest too deeply; a failed save that leaves the old file whole; saving under a name.
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "PrefabTestFixture.h"
#include "core/io/ReplaceFile.h"
#include "ugc/UgcCustomGameMod.h"

#include <glm/gtc/quaternion.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace prefab_file_test {

namespace {

using plotsmith::EntityCreateArgs;

// The header is two words, the file's mark and its version, and then eight group descriptors of
// four words each: 8 + 8 * 16 = 136 bytes. The descriptor of group u therefore starts at byte 8 +
// u * 16, and the first record can start at bit 136 * 8 = 1088.
constexpr size_t kHeaderBytes = 136;

// The rotation is about an axis that is no main axis and the scale differs on all three axes, so a
// record that loses part of either fails the comparison of transforms after reading.
Transform turned(const Vec3& vAt) {
  return Transform(vAt, glm::angleAxis(0.5f, glm::normalize(Vec3(1.0f, 2.0f, 3.0f))), Vec3(1.0f, 2.0f, 0.5f));
}

class PrefabFileTest : public PrefabTestFixture {};

// One round of the kinds test: a prefab that holds records of a single kind, so that exactly one
// group of the file may have a count.
struct KindCase {
  const char* szName;
  size_t uGroup; // the descriptor the records are counted in
  std::vector<EntityCreateArgs> vecArgs;
};

// Each case goes through the file and back: save writes the arguments, the raw bytes show which
// group they were counted in, and load turns the file into one prefab instance whose children are
// compared with the arguments that went in.
TEST_F(PrefabFileTest, ExportedEntitiesOfEveryKindComeBackAsTheirCreationArguments) {
  const Uuid uuid = Uuid::fromString("7f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
  const plotsmith::ParamList params{
      plotsmith::createParam("open", plotsmith::ParamType::Bool, Json::Value(true)),
      plotsmith::createParam("label", plotsmith::ParamType::String, Json::Value("gate"))};
  // This file has to exist before the table below is built, because the last case reads it with
  // loadPrefabContents. Loading "kinds" in that round then reads a prefab inside a prefab.
  ASSERT_TRUE(save("inner", {asset(Vec3(1.0f, 0.0f, 0.0f))}));
  const std::vector<KindCase> vecCases = {
      {"assets",
       3,
       {EntityCreateArgs::makeAsset(uuid, turned(Vec3(1.0f)), {{"body", 0xFF00FF00u}}, {"a", "b"}),
        asset(Vec3(2.0f, 3.0f, 4.0f))}},
      {"harvestables",
       5,
       {EntityCreateArgs::makeHarvestable(uuid, turned(Vec3(5.0f)), 0x11223344u, params, {"t"})}},
      {"blueprints",
       0,
       {EntityCreateArgs::makeBlueprint(
           Transform(Vec3(1.0f), glm::angleAxis(0.25f, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f)),
           "$GAME_DATA/Blueprints/car.blueprint", 3, {"x"})}},
      {"nodes",
       2,
       {EntityCreateArgs::makeNode(turned(Vec3(6.0f)), {"CAMERA", "path"}, params),
        EntityCreateArgs::makeNode(turned(Vec3(7.0f)), {"path"}, {})}},
      {"voxel meshes", 7, {EntityCreateArgs::makeVoxelMesh(uuid, turned(Vec3(8.0f)), -2, 5, true, 3, false)}},
      {"prefabs",
       1,
       {entities().loadPrefabContents(prefabPath("inner"), turned(Vec3(9.0f)), {"p", "q"}, 2, {})}},
  };
  for (const KindCase& test : vecCases) {
    ASSERT_TRUE(save("kinds", test.vecArgs)) << test.szName;
    const std::vector<uint8_t> vecBytes = fileBytes("kinds");
    ASSERT_GE(vecBytes.size(), kHeaderBytes) << test.szName;
    // The count is the second word of a descriptor. For the two nodes of group 2 it lies at byte 8
    // + 2 * 16 + 4 = 44 and must be 2, while the other seven groups must say 0, so a record
    // written into a wrong group is caught as well as a lost one.
    for (size_t u = 0; u < 8; ++u)
      EXPECT_EQ(word(vecBytes, 8 + u * 16 + 4), u == test.uGroup ? test.vecArgs.size() : 0u)
          << test.szName << ": the count of group " << u;
    const EntityCreateArgs read = load("kinds");
    ASSERT_EQ(read.eTypeId, plotsmith::EntityTypeId_Prefab) << test.szName;
    const auto& children = read.payloadAs<EntityCreateArgs::Prefab>()->children;
    ASSERT_EQ(children.size(), test.vecArgs.size()) << test.szName;
    // Children are compared by position, so the order within a group has to survive the file too.
    // The type and the transform are compared directly, everything specific to the kind through
    // the hash of its payload.
    for (size_t u = 0; u < children.size(); ++u) {
      EXPECT_EQ(children[u].eTypeId, test.vecArgs[u].eTypeId) << test.szName << " " << u;
      EXPECT_EQ(children[u].transform, test.vecArgs[u].transform) << test.szName << " " << u;
      EXPECT_EQ(children[u].payload->hash(), test.vecArgs[u].payload->hash()) << test.szName << " " << u;
    }
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.find(".cpp:");
}

TEST_F(PrefabFileTest, TheSelectionIsWrittenOrWithNothingSelectedTheWholeTile) {
  EntityCreateArgs first = asset(Vec3(1.0f, 0.0f, 0.0f));
  EntityCreateArgs second = asset(Vec3(2.0f, 0.0f, 0.0f));
  const plotsmith::Entity a = entities().createEntity(first);
  entities().createEntity(second);
  // With one of the two entities selected, the file may hold that one alone. The second half
  // clears the selection and writes to the same path, so the count must go from 1 to 2.
  entities().selectEntity(a, false);
  ASSERT_TRUE(entities().writePrefab(prefabPath("picked")));
  EXPECT_EQ(load("picked").payloadAs<EntityCreateArgs::Prefab>()->children.size(), 1u);
  entities().clearSelection();
  ASSERT_TRUE(entities().writePrefab(prefabPath("picked")));
  EXPECT_EQ(load("picked").payloadAs<EntityCreateArgs::Prefab>()->children.size(), 2u)
      << "the file is read afresh after it was written again";
}

// This pins down the numbers of the format itself. A round trip cannot do that, since a writer and
// a reader changed in the same way would still agree with each other.
TEST_F(PrefabFileTest, HeaderAndGroupsHaveTheirFixedLayout) {
  ASSERT_TRUE(save("empty", {}));
  std::vector<uint8_t> vecBytes = fileBytes("empty");
  ASSERT_EQ(vecBytes.size(), kHeaderBytes);
  EXPECT_EQ(word(vecBytes, 0), 0x46455250u);
  EXPECT_EQ(word(vecBytes, 4), 10u);
  // An empty group still has a start: the first word of its descriptor is the bit where its
  // records would begin. With no records at all, that is bit 1088, the end of the header, for all
  // eight groups, and the other three words are 0.
  for (size_t u = 0; u < 8; ++u)
    for (size_t w = 0; w < 4; ++w)
      EXPECT_EQ(word(vecBytes, 8 + u * 16 + w * 4), w == 0 ? 1088u : 0u) << "group " << u << " word " << w;

  ASSERT_TRUE(save("voxel", {EntityCreateArgs::makeVoxelMesh(Uuid(), Transform(), 1, 2, true, 0, false)}));
  vecBytes = fileBytes("voxel");
  // Lengths are counted in bits but a file ends on a whole byte: 545 bits are 68 bytes and one
  // bit, so the records take 69 bytes and the file is 136 + 69 = 205 bytes long.
  EXPECT_EQ(vecBytes.size(), kHeaderBytes + 69) << "545 bits of one voxel mesh record";
  // Voxel meshes are group 7, whose descriptor starts at byte 8 + 7 * 16 = 120. Its first word is
  // the start in bits, the second, at 124, the count, and the fourth, at 132, the length in bits.
  EXPECT_EQ(word(vecBytes, 120), 1088u);
  EXPECT_EQ(word(vecBytes, 124), 1u);
  EXPECT_EQ(word(vecBytes, 132), 545u);

  // Groups follow each other: the second starts where the first ended.
  ASSERT_TRUE(save("two", {asset(Vec3(0.0f)),
                           EntityCreateArgs::makeVoxelMesh(Uuid(), Transform(), 1, 2, true, 0, false)}));
  vecBytes = fileBytes("two");
  // Assets are group 3, with the start at byte 56 and the length at byte 68. The sum must match to
  // the bit, so there is no padding up to a whole byte between two groups.
  EXPECT_EQ(word(vecBytes, 120), word(vecBytes, 56) + word(vecBytes, 68)) << "voxel meshes after the assets";
  EXPECT_EQ(load("two").payloadAs<EntityCreateArgs::Prefab>()->children.size(), 2u);
}

// The good file holds three assets. Each case damages a copy of its bytes, and the load must give
// nothing at all, even where the records before the damage could still be read.
TEST_F(PrefabFileTest, DamagedOrCutShortFilesAreRefusedWholeNamingFileAndRecord) {
  ASSERT_TRUE(save("good", {asset(Vec3(1.0f)), asset(Vec3(2.0f)), asset(Vec3(3.0f))}));
  const std::vector<uint8_t> vecGood = fileBytes("good");
  struct DamageCase {
    const char* szName;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* szLine; // a fragment of the refusal
  };
  // Bytes 56 to 71 describe the assets, and 56 + 7 is the last and lowest byte of their count.
  // Setting it to 9 promises nine records where three exist, so reading fails at record 4 of the
  // 9. The two cases that damage the header fail before a record is reached, and their line names
  // just the file.
  const std::vector<DamageCase> vecCases = {
      {"cut inside the third record", [](std::vector<uint8_t>& v) { v.resize(v.size() - 5); },
       "Record 3 of the 3"},
      {"cut after the header", [](std::vector<uint8_t>& v) { v.resize(kHeaderBytes); }, "Record 1 of the 3"},
      {"a count past the data", [](std::vector<uint8_t>& v) { v[56 + 7] = 9; }, "Record 4 of the 9"},
      {"a tag length past the data", [](std::vector<uint8_t>& v) { v[v.size() - 5] = 0xFF; },
       "Record 3 of the 3"},
      {"cut inside the header", [](std::vector<uint8_t>& v) { v.resize(60); }, "Failed to read file "},
      {"not a prefab", [](std::vector<uint8_t>& v) { v[0] = 'X'; }, "Failed to read file "},
  };
  for (const DamageCase& test : vecCases) {
    m_log.clear();
    std::vector<uint8_t> vecBytes = vecGood;
    test.damage(vecBytes);
    {
      // The inner braces end the stream's life before anything reads the file. Without them the
      // bytes could still sit in the stream's buffer during the load.
      std::ofstream file(filePath("bad"), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(vecBytes.data()), std::streamsize(vecBytes.size()));
    }
    m_pCore->getDataLibrary()->addFile(filePath("bad").string());
    m_pCore->getDataLibrary()->removeFile(prefabPath("bad"));
    const EntityCreateArgs read = load("bad");
    // EntityTypeId_COUNT is no kind of entity; it marks arguments from which nothing can be made.
    // A file that is absent is treated differently: it gives a prefab without children.
    EXPECT_EQ(read.eTypeId, plotsmith::EntityTypeId_COUNT) << test.szName << ": nothing to create";
    const std::string sLine = m_log.find(test.szLine);
    EXPECT_NE(sLine, "") << test.szName;
    EXPECT_NE(sLine.find(prefabPath("bad")), std::string::npos) << test.szName << ": " << sLine;
    // Placing it makes nothing, not a part of it.
    EntityCreateArgs args = read;
    // The number of assets is taken just before the attempt and compared just after it, so the
    // check does not depend on what earlier steps left in the tile.
    const size_t uBefore = kind(plotsmith::EntityTypeId_Asset).m_mapInstances.size();
    EXPECT_TRUE(entities().createEntity(args).isNull()) << test.szName;
    EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_mapInstances.size(), uBefore) << test.szName;
  }
}

// A prefab the editor cannot read whole is not opened: the open document stays, a pop-up names the
// file and what is wrong, and Ctrl+S writes nothing over the file it could not show.
TEST_F(PrefabFileTest, APrefabThatCannotBeReadIsRefusedAndNeverSavedOver) {
  ASSERT_TRUE(save("good", {asset(Vec3(1.0f)), asset(Vec3(2.0f)), asset(Vec3(3.0f))}));
  const std::vector<uint8_t> vecGood = fileBytes("good");
  m_pCore->getDataLibrary()->addFile(filePath("good").string());
  struct RefusedCase {
    const char* szName;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool bIndexed;        // the data library lists the file
    const char* szReason; // a fragment of the pop-up's text
  };
  // Byte 7 is the lowest byte of the version word, which is 10 in a file written here, so 99 there
  // makes the file claim version 99. The last case leaves the bytes whole and only keeps the file
  // out of the data library, so the missing listing alone has to cause the refusal.
  const std::vector<RefusedCase> vecCases = {
      {"not a prefab", [](std::vector<uint8_t>& v) { v[0] = 'X'; }, true, "not a prefab"},
      {"too new", [](std::vector<uint8_t>& v) { v[7] = 99; }, true, "newer editor (version 99)"},
      {"records cut short", [](std::vector<uint8_t>& v) { v.resize(v.size() - 5); }, true, "cut short"},
      {"not in the data library", [](std::vector<uint8_t>&) {}, false, "data library holds no such file"},
  };
  int iCase = 0;
  for (const RefusedCase& test : vecCases) {
    SCOPED_TRACE(test.szName);
    // Each case gets a name of its own, bad0 to bad3. With a shared name, the listing made for an
    // earlier case would still stand when the last one needs a file the data library does not
    // know.
    const std::string sBad = "bad" + std::to_string(iCase++);
    // The good prefab is opened anew for each case, so there is an open document with a known path
    // and three entities to compare with after the refusal.
    ASSERT_TRUE(m_pCore->openPrefab(prefabPath("good"), true)) << m_log.all();
    std::vector<uint8_t> vecBytes = vecGood;
    test.damage(vecBytes);
    {
      std::ofstream file(filePath(sBad), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(vecBytes.data()), std::streamsize(vecBytes.size()));
    }
    if (test.bIndexed) m_pCore->getDataLibrary()->addFile(filePath(sBad).string());
    EXPECT_FALSE(m_pCore->openPrefab(prefabPath(sBad), true));
    EXPECT_EQ(m_pCore->getTile().getPath(), prefabPath("good")) << "the open document stays";
    EXPECT_EQ(entities().getEntities().size(), 3u);
    const std::string sShown = plotsmith::lastEditorMessage();
    EXPECT_NE(sShown.find(prefabPath(sBad)), std::string::npos) << sShown;
    EXPECT_NE(sShown.find(test.szReason), std::string::npos) << sShown;
    // Saving goes to the open document. Had the refused open switched the path already, this call
    // would replace the damaged file with the contents of the good one, and the comparison of
    // bytes below would show it.
    m_pCore->save();
    EXPECT_EQ(fileBytes(sBad), vecBytes) << "the unread file was written over";
  }
}

// A missing file does not void the instance as damage does: the result is still a prefab, with an
// empty list of children and a line in the log.
TEST_F(PrefabFileTest, AMissingFileGivesAPrefabWithoutContents) {
  const EntityCreateArgs read = load("absent");
  ASSERT_EQ(read.eTypeId, plotsmith::EntityTypeId_Prefab);
  EXPECT_TRUE(read.payloadAs<EntityCreateArgs::Prefab>()->children.empty());
  EXPECT_TRUE(m_log.contains("Failed to read file " + prefabPath("absent")));
}

TEST_F(PrefabFileTest, APrefabThatContainsItselfIsCutAtTheRepeatedLevel) {
  // a holds b holds a (written in three steps, each from what exists); c holds c.
  ASSERT_TRUE(save("a", {asset(Vec3(1.0f))}));
  ASSERT_TRUE(save("b", {asset(Vec3(2.0f)), load("a")}));
  ASSERT_TRUE(save("a", {asset(Vec3(1.0f)), load("b")}));
  ASSERT_TRUE(save("c", {asset(Vec3(3.0f))}));
  ASSERT_TRUE(save("c", {asset(Vec3(3.0f)), load("c")}));
  // The steps above load prefabs while they build the files. Emptying the log here means that the
  // counts of exactly one below belong to the two loads that follow.
  m_log.clear();

  // Loading a reads b, and b names a again, which is already being read further up. That inner a
  // is dropped with one line in the log, so b keeps its asset as its only child.
  const EntityCreateArgs a = load("a");
  const auto& aChildren = a.payloadAs<EntityCreateArgs::Prefab>()->children;
  ASSERT_EQ(aChildren.size(), 2u);
  // Children come in the order of the groups in the file, not in the order given to save. Prefabs
  // are group 1 and assets group 3, so b is child 0 although it was passed second.
  const auto* pB = aChildren[0].payloadAs<EntityCreateArgs::Prefab>(); // the prefab group is first
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(pB->path, prefabPath("b"));
  ASSERT_EQ(pB->children.size(), 1u) << "b's copy of a is not read inside a";
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + prefabPath("a")), 1u);

  const EntityCreateArgs c = load("c");
  EXPECT_EQ(c.payloadAs<EntityCreateArgs::Prefab>()->children.size(), 1u);
  EXPECT_EQ(m_log.count("Recursive Prefab at path: " + prefabPath("c")), 1u);

  // It is placed with what was read, once.
  EntityCreateArgs args = a;
  EXPECT_FALSE(entities().createEntity(args).isNull());
  // One asset is a's own and one is b's. This is the total of all assets, not a difference, so it
  // also relies on save leaving none of its own placed.
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_mapInstances.size(), 2u);
}

// The files are written from the bottom up, because each level loads the one below to embed it.
// The longest load while writing is level2, which passes through levels 2 to 128. That is 127
// levels, and it must not reach the limit; only loading level1 adds the one that does.
TEST_F(PrefabFileTest, NestingStopsAtTheHundredAndTwentyEighthLevel) {
  constexpr int kLevels = 128;
  ASSERT_TRUE(save("level" + std::to_string(kLevels), {asset(Vec3(0.0f))}));
  for (int i = kLevels - 1; i >= 1; --i)
    ASSERT_TRUE(save("level" + std::to_string(i), {asset(Vec3(0.0f)), load("level" + std::to_string(i + 1))}))
        << i;
  EXPECT_FALSE(m_log.contains("Prefab stack is to deep")) << "127 levels below the second load";
  const EntityCreateArgs top = load("level1");
  int iDepth = 0;
  const EntityCreateArgs* pLevel = &top;
  // The walk follows the nested prefab, which is child 0 wherever a level has two children. Level
  // 127 has its asset alone, since level 128 was refused, so the walk ends there with a depth of
  // 127.
  while (pLevel != nullptr) {
    ++iDepth;
    const auto& children = pLevel->payloadAs<EntityCreateArgs::Prefab>()->children;
    pLevel = children.size() == 2 ? &children[0] : nullptr; // prefabs come before assets
  }
  EXPECT_EQ(iDepth, 127);
  // The fragment has to match the logged text letter for letter, its spelling included. The log is
  // not cleared in this test, so the single line also shows that none was written while the files
  // were made.
  EXPECT_EQ(m_log.count("Prefab stack is to deep at path: " + prefabPath("level128")), 1u);
  EntityCreateArgs args = top;
  EXPECT_FALSE(entities().createEntity(args).isNull()) << "every level that was read is placed";
  EXPECT_EQ(kind(plotsmith::EntityTypeId_Asset).m_mapInstances.size(), 127u);
}

// Small files that each place the next twice double at every level: one load counts the entities
// of all its nesting against a cap and reads each file once, so such a chain is refused with a line
// before it is built, while a chain that stays under the cap is read whole.
TEST_F(PrefabFileTest, AChainThatDoublesAtEveryLevelIsRefusedPastTheCap) {
  // Level i places level i - 1 twice. The contents handed to makePrefab are just one asset each,
  // which keeps writing cheap: a load takes the contents from the file the record names, so the
  // doubling appears only then.
  constexpr int kLevels = 16;
  ASSERT_TRUE(
      save("double0", {asset(Vec3(0.0f)), EntityCreateArgs::makePrefab(prefabPath("absent"), Transform(),
                                                                       {asset(Vec3(0.0f))}, {}, 0)}));
  for (int i = 1; i <= kLevels; ++i) {
    const std::string sBelow = prefabPath("double" + std::to_string(i - 1));
    ASSERT_TRUE(save("double" + std::to_string(i),
                     {EntityCreateArgs::makePrefab(sBelow, turned(Vec3(1.0f)), {asset(Vec3(0.0f))}, {}, 0),
                      EntityCreateArgs::makePrefab(sBelow, turned(Vec3(2.0f)), {asset(Vec3(0.0f))}, {}, 0)}))
        << i;
  }
  // Every level holds two records (the bottom one an asset and a missing prefab), each placed
  // twice as often as the level above: 2 + 4 + ... + 2^(levels + 1).
  const auto entitiesOf = [](int iLevels) { return (size_t(1) << (iLevels + 2)) - 2; };
  ASSERT_LE(entitiesOf(10), plotsmith::Entities::kMaxPrefabLoadEntities);
  ASSERT_GT(entitiesOf(kLevels), plotsmith::Entities::kMaxPrefabLoadEntities);
  // A lambda cannot name itself in its own initializer, so it is handed to itself as the second
  // argument. The return type is spelled out because the two return statements have different
  // types, which deduction would reject.
  const auto count = [](const EntityCreateArgs& args, const auto& self) -> size_t {
    const auto* pPrefab = args.payloadAs<EntityCreateArgs::Prefab>();
    if (pPrefab == nullptr) return 1;
    size_t uCount = 1;
    for (const EntityCreateArgs& child : pPrefab->children)
      uCount += self(child, self);
    return uCount;
  };

  m_log.clear();
  const EntityCreateArgs ten = load("double10");
  ASSERT_EQ(ten.eTypeId, plotsmith::EntityTypeId_Prefab);
  // The helper counts the top prefab too, which is not one of its own contents, hence the one
  // added: 4094 + 1 = 4095.
  EXPECT_EQ(count(ten, count), entitiesOf(10) + 1);
  EXPECT_EQ(m_log.count("Failed to read file " + prefabPath("absent")), 1u)
      << "the missing file is looked for once in the load, not at each of its 1024 places";

  m_log.clear();
  const EntityCreateArgs top = load("double" + std::to_string(kLevels));
  EXPECT_EQ(top.eTypeId, plotsmith::EntityTypeId_COUNT) << "nothing of the chain is placed";
  // The cap appears here as written-out text, while the two checks above use
  // kMaxPrefabLoadEntities. If the constant changes, this fragment has to follow.
  EXPECT_EQ(m_log.count("the prefabs it is placed among place more than 65536 entities"), 1u) << m_log.all();
  EXPECT_EQ(m_log.count("Failed to read file " + prefabPath("absent")), 1u);
}

// A save that fails at either of two points, making the temporary file or writing it, must return
// false, log the path and leave the old bytes in place. A last save without any obstacle shows
// that nothing stays blocked afterwards.
TEST_F(PrefabFileTest, AFailedSaveKeepsTheOldFileWhole) {
  ASSERT_TRUE(save("kept", {asset(Vec3(1.0f))}));
  const std::vector<uint8_t> vecOld = fileBytes("kept");
  // Twenty assets against the one already stored make the new file much longer than the old, so
  // the write is sure to run into the size limit set in the second case.
  std::vector<EntityCreateArgs> vecMore;
  for (int i = 0; i < 20; ++i)
    vecMore.push_back(asset(Vec3(float(i))));
  // This is the path the replacing write uses for its temporary file. The test needs it to put a
  // directory in the way in the first case, and to see that no leftover remains.
  const std::filesystem::path temporary = FileUtil::replacingPath(filePath("kept").string());
  struct FailCase {
    const char* szName;
    std::function<void()> before;
    std::function<void()> after;
  };
  rlimit limit{};
  void (*previous)(int) = SIG_DFL;
  // The current limit must be known before the table's functions run, since one lowers a copy of
  // it and the other puts it back. They hold these locals by reference.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error that the save has to handle. Only the soft limit is
  // lowered, so the process may raise it again without special rights.
  const std::vector<FailCase> vecCases = {
      {"the temporary file cannot be made", [&] { std::filesystem::create_directories(temporary / "x"); },
       [&] { std::filesystem::remove_all(temporary); }},
      {"the file system stops the write partway",
       [&] {
         previous = std::signal(SIGXFSZ, SIG_IGN);
         rlimit small = limit;
         small.rlim_cur = vecOld.size() + 16;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, previous);
       }},
  };
  for (const FailCase& test : vecCases) {
    m_log.clear();
    test.before();
    const bool bSaved = save("kept", vecMore);
    // The obstacle goes away before anything is checked. The size limit holds for the whole
    // process, so it would hit every other file written in the meantime.
    test.after();
    EXPECT_FALSE(bSaved) << test.szName;
    EXPECT_TRUE(m_log.contains("Failed to open stream " + prefabPath("kept"))) << test.szName;
    EXPECT_EQ(fileBytes("kept"), vecOld) << test.szName;
    EXPECT_EQ(load("kept").payloadAs<EntityCreateArgs::Prefab>()->children.size(), 1u) << test.szName;
    // In the first case after() itself has removed the directory that stood here. In the second
    // nothing but the save can have cleaned up, so that is where this check bears on the code.
    EXPECT_FALSE(std::filesystem::exists(temporary)) << test.szName << ": no temporary file is left";
  }
  EXPECT_TRUE(save("kept", vecMore));
  EXPECT_EQ(load("kept").payloadAs<EntityCreateArgs::Prefab>()->children.size(), 20u);
}

// The key names one particular content folder. The stored path carries $CONTENT_DATA in its place,
// and reading puts the key of the prefab being loaded back, so the caller sees the same path that
// went in.
TEST_F(PrefabFileTest, PathsInsideTheContentAreStoredUnderItsPlaceholder) {
  const std::string sKey = "$CONTENT_0b5c4c3e-1b2a-4c77-9f31-8d2c4a5e6f70";
  ASSERT_TRUE(DirectoryManager::addKey(sKey, (m_root / "Mod").string()));
  std::filesystem::create_directories(m_root / "Mod" / "Prefabs");
  const std::string sInner = sKey + "/Prefabs/inner.prefab";
  ASSERT_TRUE(entities().exportPrefab(sInner, {place(asset(Vec3(1.0f)))}));
  EntityCreateArgs inner = entities().loadPrefabContents(sInner, Transform(), {}, 0, {});
  ASSERT_EQ(inner.payloadAs<EntityCreateArgs::Prefab>()->children.size(), 1u);
  const std::string sOuter = sKey + "/Prefabs/outer.prefab";
  ASSERT_TRUE(entities().exportPrefab(sOuter, {entities().createEntity(inner)}));
  std::ifstream file(m_root / "Mod" / "Prefabs" / "outer.prefab", std::ios::binary);
  // The raw bytes are searched instead of the loaded result, because loading turns the placeholder
  // back into the key and would hide which of the two was stored.
  const std::string sBytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(sBytes.find("$CONTENT_DATA/Prefabs/inner.prefab"), std::string::npos);
  EXPECT_EQ(sBytes.find(sKey), std::string::npos);
  const EntityCreateArgs outer = entities().loadPrefabContents(sOuter, Transform(), {}, 0, {});
  const auto& children = outer.payloadAs<EntityCreateArgs::Prefab>()->children;
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].payloadAs<EntityCreateArgs::Prefab>()->path, sInner);
  EXPECT_EQ(children[0].payloadAs<EntityCreateArgs::Prefab>()->children.size(), 1u);
}

// With a custom game running, a prefab saved under a name goes into the game's "Prefabs" folder,
// and "Open Prefab" of an instance placed from it opens that file as the edited document.
TEST_F(PrefabFileTest, APrefabSavedUnderANameOpensAgainAsTheDocument) {
  const std::string sPath = "$GAME_DATA/Game/Prefabs/hut.prefab";
  place(asset(Vec3(1.0f)));
  EXPECT_FALSE(entities().savePrefabAs("hut")) << "no custom game runs: nowhere to save";
  auto pGame = std::make_shared<UgcCustomGameMod>();
  pGame->m_sPrefabsFolder = "$GAME_DATA/Game/Prefabs";
  plotsmith::g_runningContent = [pGame] { return std::shared_ptr<UgcBase>(pGame); };
  // The folder is taken over when a document is made, so the game has to be running before this
  // call. In the tile that was open earlier, the save was refused for want of a folder.
  m_pCore->newTile(1, 1);
  EXPECT_EQ(entities().m_sPrefabFolder, pGame->m_sPrefabsFolder) << "a document takes the game's folder";
  place(asset(Vec3(1.0f, 2.0f, 0.0f)));
  place(asset(Vec3(3.0f, 2.0f, 0.0f)));
  ASSERT_TRUE(entities().savePrefabAs("hut"));
  ASSERT_TRUE(std::filesystem::exists(m_root / "Data" / "Game" / "Prefabs" / "hut.prefab"));

  m_pCore->newTile(1, 1);
  const plotsmith::Entity hut = place(entities().loadPrefabContents(sPath, Transform(), {}, 0, {}));
  ASSERT_TRUE(hut.exists());
  // Should the editor ask before the tile is left, the answer is Yes.
  std::vector<std::string> vecAsked;
  // The handler holds vecAsked by reference and is called later through a global, so it is reset
  // right after the one call that needs it and before the vector goes out of scope.
  plotsmith::setAskFunction([&vecAsked](const std::string& sTitle, const std::string&,
                                        std::function<void()> fnYes, std::function<void()>) {
    vecAsked.push_back(sTitle);
    fnYes();
  });
  prefabs().openPrefab(hut.id);
  plotsmith::setAskFunction({});
  plotsmith::g_runningContent = nullptr;
  EXPECT_EQ(m_pCore->getTile().getPath(), sPath);
  EXPECT_TRUE(m_pCore->getTile().m_bPrefabEdit);
  std::vector<Vec3> vecOpened;
  for (const plotsmith::Entity& entity : entities().getEntities())
    if (entity.type == &kind(plotsmith::EntityTypeId_Asset))
      vecOpened.push_back(entity.type->getTransform(entity.id).getPosition());
  // The vectors are compared in order, so this expects the assets to come out in the order in
  // which they were placed before saving.
  EXPECT_EQ(vecOpened, (std::vector<Vec3>{Vec3(1.0f, 2.0f, 0.0f), Vec3(3.0f, 2.0f, 0.0f)}))
      << "the document holds what was saved";
}

TEST_F(PrefabFileTest, SavingUnderANameAddsTheExtensionOnceAndAsksBeforeReplacing) {
  place(asset(Vec3(1.0f)));
  EXPECT_FALSE(entities().savePrefabAs("hut")) << "no prefab folder";
  entities().m_sPrefabFolder = "$GAME_DATA/Made";
  struct NameCase {
    const char* szName;
    const char* szFile;
  };
  // The extension is recognised with its exact case: "shed.prefab" stays as it is, while
  // "barn.PREFAB" counts as a name without one and becomes "barn.PREFAB.prefab".
  for (const NameCase& test : {NameCase{"hut", "hut.prefab"}, NameCase{"shed.prefab", "shed.prefab"},
                               NameCase{"barn.PREFAB", "barn.PREFAB.prefab"}}) {
    EXPECT_TRUE(entities().savePrefabAs(test.szName)) << test.szName;
    EXPECT_TRUE(std::filesystem::exists(m_root / "Data" / "Made" / test.szFile)) << test.szName;
  }
  EXPECT_FALSE(entities().savePrefabAs("bad/name"));

  std::vector<std::string> vecAsked;
  bool bAnswer = false;
  // The function answers at once with its return value and holds bAnswer by reference, so setting
  // the variable further down changes the answer without installing a new function.
  plotsmith::setConfirmFunction([&](const std::string& sTitle, const std::string& sText) {
    vecAsked.push_back(sTitle + "|" + sText);
    return bAnswer;
  });
  // With a second asset in the tile, a write that went through would leave two children in the
  // file. The count therefore tells a kept file (1) from a replaced one (2).
  place(asset(Vec3(2.0f)));
  EXPECT_FALSE(entities().savePrefabAs("hut"));
  EXPECT_EQ(entities()
                .loadPrefabContents("$GAME_DATA/Made/hut.prefab", Transform(), {}, 0, {})
                .payloadAs<EntityCreateArgs::Prefab>()
                ->children.size(),
            1u)
      << "No keeps the old file";
  bAnswer = true;
  EXPECT_TRUE(entities().savePrefabAs("hut"));
  plotsmith::setConfirmFunction({});
  // One question for each of the two saves over "hut". The last three saves that succeeded before
  // them were to new names, and the function was not yet set then.
  ASSERT_EQ(vecAsked.size(), 2u);
  EXPECT_EQ(vecAsked[0],
            "Are you sure?|There is already a prefab with the name 'hut' do you want to overwrite it?");
  EXPECT_EQ(entities()
                .loadPrefabContents("$GAME_DATA/Made/hut.prefab", Transform(), {}, 0, {})
                .payloadAs<EntityCreateArgs::Prefab>()
                ->children.size(),
            2u);
}

// A prefab opened for editing and then put away for another document is kept as it was shown.
// Written over under a name from that other document (once the user agrees), the prefab opens
// again as written, also when the folder the write names is spelled otherwise.
TEST_F(PrefabFileTest, APrefabWrittenOverADocumentPutAwayOpensAsWritten) {
  const std::string sPath = "$GAME_DATA/Made/hut.prefab";
  std::filesystem::create_directories(m_root / "Data" / "Made");
  std::vector<std::string> vecAsked;
  plotsmith::setConfirmFunction([&](const std::string& sTitle, const std::string& sText) {
    vecAsked.push_back(sTitle + "|" + sText);
    return true;
  });
  const auto assetsShown = [this] {
    std::vector<Vec3> vecAt;
    for (const plotsmith::Entity& entity : entities().getEntities())
      if (entity.type == &kind(plotsmith::EntityTypeId_Asset))
        vecAt.push_back(entity.type->getTransform(entity.id).getPosition());
    return vecAt;
  };
  // Both spellings name the same directory. In the second round the path written to differs as
  // text from the one the document was put away under, so comparing the plain strings would miss
  // the stale copy.
  for (const char* szFolder : {"$GAME_DATA/Made", "$GAME_DATA/Made/."}) {
    SCOPED_TRACE(szFolder);
    m_pCore->newTile(1, 1);
    entities().m_sPrefabFolder = "$GAME_DATA/Made";
    place(asset(Vec3(1.0f)));
    ASSERT_TRUE(entities().savePrefabAs("hut"));
    ASSERT_TRUE(m_pCore->openPrefab(sPath, true)) << m_log.all();
    ASSERT_EQ(assetsShown(), std::vector<Vec3>{Vec3(1.0f)});
    // Starting a new tile puts the open prefab away under its path, still showing the asset at 1.
    // From here on there are two versions to tell apart, that copy and the file about to be
    // written.
    m_pCore->newTile(1, 1);
    ASSERT_EQ(m_pCore->getCachedTiles().count(sPath), 1u) << "the prefab document is put away";

    entities().m_sPrefabFolder = szFolder;
    place(asset(Vec3(2.0f)));
    place(asset(Vec3(3.0f)));
    // In the second round the file already exists when the first save runs, so that save asks too.
    // Clearing here leaves only the question of the save that matters.
    vecAsked.clear();
    ASSERT_TRUE(entities().savePrefabAs("hut"));
    EXPECT_EQ(vecAsked.size(), 1u) << "the write asks before it replaces the file";
    // The save has to drop the copy that was put away. If it stayed, opening the path again could
    // bring back the one old asset instead of the two just written.
    EXPECT_TRUE(m_pCore->getCachedTiles().empty());
    ASSERT_TRUE(m_pCore->openPrefab(sPath, false)) << m_log.all();
    EXPECT_EQ(assetsShown(), (std::vector<Vec3>{Vec3(2.0f), Vec3(3.0f)})) << "the copy put away was shown";
  }
  plotsmith::setConfirmFunction({});
}

} // namespace

namespace {

TEST_F(PrefabFileTest, AMovedPrefabIsTakenFromItsNewRootOnlyWhenTheUserAgrees) {
  const std::string sOld = prefabPath("moved");
  const std::string sNew = "$SURVIVAL_DATA/Prefabs/moved.prefab";
  std::filesystem::create_directories(m_root / "Survival" / "Prefabs");
  // The outer prefab names the old path; the file itself is only under the other root.
  ASSERT_TRUE(save("outer", {EntityCreateArgs::makePrefab(sOld, Transform(), {asset(Vec3(1.0f))}, {}, 0)}));
  ASSERT_TRUE(entities().exportPrefab(sNew, {place(asset(Vec3(2.0f)))}));
  struct AnswerCase {
    bool bInTile;
    bool bYes;
    const char* szCaption;
  };
  // The first two rounds meet the missing prefab while reading another prefab's file, the third in
  // a list of records handed over as those of a tile. The caption is what tells the user which of
  // the two it was.
  for (const AnswerCase& test : {AnswerCase{false, false, "Prefab not found in prefab!"},
                                 AnswerCase{false, true, "Prefab not found in prefab!"},
                                 AnswerCase{true, true, "Prefab not found in tile!"}}) {
    std::vector<std::string> vecAsked;
    plotsmith::setConfirmFunction([&](const std::string& sTitle, const std::string& sText) {
      vecAsked.push_back(sTitle + "|" + sText);
      return test.bYes;
    });
    std::vector<EntityCreateArgs> vecRecords{EntityCreateArgs::makePrefab(sOld, Transform(), {}, {}, 0)};
    if (test.bInTile) {
      entities().loadPrefabRecordContents(vecRecords, {}, true);
    } else {
      // The children are copied out here because the arguments returned by load end with this
      // statement. They replace the record made above, which serves only the tile round.
      vecRecords = load("outer").payloadAs<EntityCreateArgs::Prefab>()->children;
    }
    plotsmith::setConfirmFunction({});
    ASSERT_EQ(vecAsked.size(), 1u) << test.szCaption;
    EXPECT_EQ(vecAsked[0],
              std::string(test.szCaption) + "|Would you like to replace\n'" + sOld + "' with '" + sNew + "'");
    ASSERT_EQ(vecRecords.size(), 1u);
    const auto* pRead = vecRecords[0].payloadAs<EntityCreateArgs::Prefab>();
    // After a No the record keeps its old path and stays without children. After a Yes both change
    // together: the path is the new one and the children come from the file found there.
    EXPECT_EQ(pRead->path, test.bYes ? sNew : sOld) << test.szCaption << " " << test.bYes;
    EXPECT_EQ(pRead->children.size(), test.bYes ? 1u : 0u);
  }
}

} // namespace

namespace {

TEST(ContentDataPathTest, OnlyPathsInsideTheContentKeyAreStoredUnderThePlaceholder) {
  struct PathCase {
    const char* szPath;
    const char* szRoot;
    const char* szStored;
  };
  // The key must be followed by a slash to count. "$CONTENT_abc/..." begins with "$CONTENT_ab" but
  // is another content's path, and the key on its own has nothing behind it, so both stay as they
  // are. A path under $GAME_DATA is kept even when that is the root given.
  for (const PathCase& test : {
           PathCase{"$CONTENT_ab/Prefabs/a.prefab", "$CONTENT_ab", "$CONTENT_DATA/Prefabs/a.prefab"},
           PathCase{"$CONTENT_abc/Prefabs/a.prefab", "$CONTENT_ab", "$CONTENT_abc/Prefabs/a.prefab"},
           PathCase{"$CONTENT_ab", "$CONTENT_ab", "$CONTENT_ab"},
           PathCase{"$GAME_DATA/Prefabs/a.prefab", "$GAME_DATA", "$GAME_DATA/Prefabs/a.prefab"},
           PathCase{"$CONTENT_ab/Prefabs/a.prefab", "", "$CONTENT_ab/Prefabs/a.prefab"},
       })
    EXPECT_EQ(plotsmith::contentDataPath(test.szPath, test.szRoot), test.szStored)
        << test.szPath << " in " << test.szRoot;
}

// This does for the byte records of a tile what the outer prefab above does for a file. Writing
// needs the key in the options and reading needs it again in the context, or the placeholder could
// not be turned back.
TEST(ContentDataPathTest, TileRecordsStoreBlueprintAndPrefabPathsUnderThePlaceholderAndReadThemBack) {
  const std::string sKey = "$CONTENT_0b5c4c3e-1b2a-4c77-9f31-8d2c4a5e6f70";
  plotsmith::RecordWriteOptions options;
  options.sContentRoot = sKey;
  plotsmith::RecordReadContext context;
  context.sSource = "test.tile";
  context.sContentKey = sKey;
  struct RecordCase {
    plotsmith::RecordKind eKind;
    EntityCreateArgs args;
  };
  for (const RecordCase& test :
       {RecordCase{plotsmith::RecordKind::Prefab,
                   EntityCreateArgs::makePrefab(sKey + "/Prefabs/a.prefab", Transform(), {}, {}, 0)},
        RecordCase{plotsmith::RecordKind::Blueprint,
                   EntityCreateArgs::makeBlueprint(Transform(), sKey + "/Blueprints/b.blueprint", 0, {})}}) {
    std::vector<uint8_t> vecBytes;
    ASSERT_EQ(
        plotsmith::writeByteRecords(test.eKind, vecBytes, std::vector<EntityCreateArgs>{test.args}, options),
        1u);
    const std::string sBytes(vecBytes.begin(), vecBytes.end());
    EXPECT_NE(sBytes.find("$CONTENT_DATA/"), std::string::npos);
    EXPECT_EQ(sBytes.find(sKey), std::string::npos);
    std::vector<EntityCreateArgs> vecRead;
    size_t uOffset = 0;
    // The caller states how many records to read; here it is 1, the number writeByteRecords
    // returned. Equal hashes then show that the payload, path included, is back to what it was.
    ASSERT_TRUE(plotsmith::readByteRecords(test.eKind, vecRead, vecBytes.data(), vecBytes.size(), uOffset, 1,
                                           context));
    ASSERT_EQ(vecRead.size(), 1u);
    EXPECT_EQ(vecRead[0].payload->hash(), test.args.payload->hash()) << "the content's own key again";
  }
}

} // namespace

namespace {

// A prefab opened for editing is framed at once: the camera looks at the centre of its contents'
// boxes from 35 degrees above, far enough for 0.75 times the box's diagonal to fill the view.
TEST_F(PrefabFileTest, APrefabOpenedForEditingIsFramedByTheBoxOfItsContents) {
  ASSERT_TRUE(save("yard", {asset(Vec3(10.0f, 0.0f, 0.0f)), asset(Vec3(20.0f, 4.0f, 2.0f))}));
  ASSERT_TRUE(m_pCore->openPrefab(prefabPath("yard"), false));
  ASSERT_EQ(entities().getEntities().size(), 2u);
  const Vec3 centre(15.0f, 2.0f, 1.0f); // the boxes of half a metre around the two
  // The two boxes reach from (9.5, -0.5, -0.5) to (20.5, 4.5, 2.5), which is 11 by 5 by 3. The
  // diagonal is the root of 155, about 12.45, so the distance is about 9.34 divided by the tangent
  // of half the view angle.
  const float fDiagonal = glm::distance(Vec3(9.5f, -0.5f, -0.5f), Vec3(20.5f, 4.5f, 2.5f));
  const float fDistance = 0.75f * fDiagonal / std::tan(glm::radians(m_camera.m_fFov * 0.5f));
  EXPECT_FALSE(m_camera.isAnimating());
  // Position and direction are checked together: going the expected distance forward from the
  // camera must end at the centre. A wrong distance, direction or target each moves that point
  // away.
  const Vec3 seen = m_camera.m_position + m_camera.getForward() * fDistance;
  EXPECT_NEAR(glm::distance(seen, centre), 0.0f, 1e-3f);
  EXPECT_NEAR(m_camera.getForward().z, -std::sin(glm::radians(35.0f)), 1e-4f);
}

} // namespace

namespace {

// The data library of an editor started inside a custom game walks the game's blueprint and prefab
// folders too, so that their files are offered; without a custom game it walks the two data roots.
TEST_F(PrefabFileTest, ARunningCustomGamesBlueprintAndPrefabFoldersAreDataLibraryRoots) {
  ASSERT_TRUE(save("hut", {asset(Vec3(1.0f))}));
  const std::filesystem::path game = m_root / "Game";
  std::filesystem::create_directories(game / "Blueprints");
  std::filesystem::create_directories(game / "Prefabs");
  std::filesystem::copy_file(filePath("hut"), game / "Prefabs" / "hut.prefab");
  std::ofstream(game / "Blueprints" / "cart.blueprint") << "{\"bodies\": []}";
  ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30", game.string()));

  EXPECT_EQ(plotsmith::Plotsmith::dataLibraryRoots(),
            (std::vector<std::string>{"$GAME_DATA", "$SURVIVAL_DATA"}));
  auto pGame = std::make_shared<UgcCustomGameMod>();
  pGame->m_sDirectoryKey = "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30";
  pGame->m_sBlueprintsFolder = "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Blueprints";
  pGame->m_sPrefabsFolder = "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Prefabs";
  plotsmith::g_runningContent = [pGame] { return std::shared_ptr<UgcBase>(pGame); };
  EXPECT_EQ(plotsmith::Plotsmith::dataLibraryRoots(),
            (std::vector<std::string>{"$GAME_DATA", "$SURVIVAL_DATA",
                                      "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Blueprints",
                                      "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Prefabs"}));
  // An editor started while the game runs.
  m_pCore.reset();
  m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
  // The game is taken away again before the lists are read, so its folders must have become roots
  // while the editor was being constructed.
  plotsmith::g_runningContent = nullptr;
  DataLibrary& library = *m_pCore->getDataLibrary();
  // The lists are complete only once loading has finished, so this call has to come before the
  // look-ups below.
  library.finishLoad();
  // The library lists files by a key made from the path, so the path is turned into the same key
  // before the search.
  const auto listed = [](const std::vector<uint64_t>& vecKeys, const std::string& sPath) {
    return std::find(vecKeys.begin(), vecKeys.end(), DataLibrary::pathKey(sPath)) != vecKeys.end();
  };
  EXPECT_TRUE(
      listed(library.getPrefabKeys(), "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Prefabs/hut.prefab"));
  EXPECT_TRUE(listed(library.getBlueprintKeys(),
                     "$CONTENT_4b1d7a22-93c5-4e0f-8a6b-2d9c1e5f7a30/Blueprints/cart.blueprint"));
  EXPECT_TRUE(listed(library.getPrefabKeys(), prefabPath("hut"))) << "the game's data is walked as before";
}

} // namespace

namespace {

// A prefab dragged out of the library is made of what its file holds; one never goes into the
// open prefab document that is itself, and a file that cannot be read makes nothing.
struct PlacementCase {
  const char* szName;
  const char* szOpen; // the open prefab document, or null for a tile
  const char* szPlaced;
  size_t uChildren; // 0: nothing is made
};

TEST_F(PrefabFileTest, APlacedPrefabTemplateIsMadeOfItsFilesContents) {
  ASSERT_TRUE(save("yard", {asset(Vec3(10.0f, 0.0f, 0.0f)), asset(Vec3(20.0f, 4.0f, 2.0f))}));
  ASSERT_TRUE(save("shed", {asset(Vec3(1.0f, 0.0f, 0.0f))}));
  // Placing another prefab into an open one is allowed, and only the open prefab itself is
  // refused. The missing file also makes nothing here, although loading an absent path elsewhere
  // gives a prefab without contents.
  const PlacementCase arrCases[] = {
      {"a prefab on a tile", nullptr, "yard", 2},
      {"another prefab inside an open prefab", "shed", "yard", 2},
      {"the open prefab into itself", "yard", "yard", 0},
      {"a file that is not there", nullptr, "gone", 0},
  };
  for (const PlacementCase& c : arrCases) {
    SCOPED_TRACE(c.szName);
    if (c.szOpen != nullptr)
      ASSERT_TRUE(m_pCore->openPrefab(prefabPath(c.szOpen), false));
    else
      m_pCore->newTile(1, 1);
    plotsmith::ToolState& tool = m_pCore->getToolState();
    tool.ePlacementKind = plotsmith::EntityTypeId_Prefab;
    tool.sPlacementPath = prefabPath(c.szPlaced);
    Transform at;
    at.setPosition(Vec3(2.0f, 3.0f, 0.0f));
    plotsmith::EntityCreateArgs args;
    const bool bMade = m_pCore->makePlacementArgs(at, args);
    EXPECT_EQ(bMade, c.uChildren != 0);
    // A refused case ends here, as there are no arguments to place. The line logged for the prefab
    // put into itself is looked for after the loop, so the log must not be cleared between rounds.
    if (!bMade) continue;
    const plotsmith::Entity placed = entities().createEntity(args);
    ASSERT_TRUE(placed.exists());
    const plotsmith::PrefabInstance* pInstance = prefabs().find(placed.id);
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(pInstance->path, prefabPath(c.szPlaced));
    EXPECT_EQ(pInstance->children.size(), c.uChildren);
    EXPECT_EQ(pInstance->transform.getPosition(), at.getPosition()) << "made under the pointer";
  }
  EXPECT_NE(m_log.all().find("Cant add prefab into it self with path '" + prefabPath("yard") + "'"),
            std::string::npos)
      << m_log.all();
}

} // namespace

} // namespace prefab_file_test
