// The saved records of the tile's entities: every kind through both encodings and back, the
// records of every tile version the game's reader takes (as the tile writer lays them out), the
// sizes the formats fix, the writers' filters, and refusals of records that are cut short.
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/io/BitStream.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TestEntityKind.h"
#include "terrain/PrefabFile.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace entity_records_test {

namespace {

using plotsmith::EntityCreateArgs;
using plotsmith::RecordKind;

const Uuid kUuid = Uuid::fromString("0b5c4c3e-1b2a-4c77-9f31-8d2c4a5e6f70");
// This is the one uuid the directory below knows. The second voxel mesh case also uses it, simply
// as a uuid different from kUuid.
const Uuid kDecalUuid = Uuid::fromString("7f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");

// Half a radian about a tilted axis gives a quaternion whose four parts are all different and
// non-zero, about w 0.969, x 0.066, y 0.132 and z 0.198. Parts stored in the wrong order would
// therefore show up. The axis is normalised because angleAxis expects a unit vector.
Transform turned(const Vec3& vPosition, const Vec3& vScale) {
  return Transform(vPosition, glm::angleAxis(0.5f, glm::normalize(Vec3(1.0f, 2.0f, 3.0f))), vScale);
}

// One parameter of each of three plain kinds. Plain kinds may carry any name, so no fixed names
// are needed here.
plotsmith::ParamList someParams() {
  plotsmith::ParamList params{
      plotsmith::createParam("open", plotsmith::ParamType::Bool, Json::Value(true)),
      plotsmith::createParam("label", plotsmith::ParamType::String, Json::Value("gate")),
      plotsmith::createParam("speed", plotsmith::ParamType::Float, Json::Value(2.5))};
  return params;
}

// Decal 3 is the one with kDecalUuid.
plotsmith::DecalDirectory decals() {
  plotsmith::DecalDirectory directory;
  // An unknown uuid gives -1, and an unknown index gives the nil uuid. The lambdas capture
  // nothing, so the directory can be returned by value and copied freely.
  directory.indexOf = [](const Uuid& u) { return u == kDecalUuid ? int64_t(3) : int64_t(-1); };
  directory.uuidOf = [](uint32_t u) { return u == 3 ? kDecalUuid : Uuid(); };
  return directory;
}

// The name does more than label failures: the test of records cut short builds the reader's
// expected log line from it, so it must stay equal to the word the reader logs for the kind.
struct KindCase {
  const char* szName;
  RecordKind eKind;
  std::vector<EntityCreateArgs> vecArgs;
};

// Most kinds have a well-filled entry followed by a sparser one, so that empty colours, tags and
// parameters are covered, and so that a reader which misjudges the first record's length goes
// wrong on the second. The decal uses index 3 because that is the one index decals() can turn into
// a uuid. The first voxel mesh has a negative number, which would expose a lost sign.
std::vector<KindCase> everyKind() {
  // Whole numbers of this size, and the scales below, are held exactly by a float, which is what
  // lets the tests compare transforms for equality without a tolerance.
  const Vec3 vAt(70.0f, 130.0f, 4.0f);
  return {
      {"asset",
       RecordKind::Asset,
       {EntityCreateArgs::makeAsset(kUuid, turned(vAt, Vec3(0.25f, 0.5f, 2.0f)),
                                    {{"body", 0xFF00FF00u}, {"trim", 7u}}, {"a", "b"}),
        EntityCreateArgs::makeAsset(Uuid(), turned(vAt + Vec3(1.0f), Vec3(1.0f)), {}, {})}},
      {"harvestable",
       RecordKind::Harvestable,
       {EntityCreateArgs::makeHarvestable(kUuid, turned(vAt, Vec3(0.25f)), 0xFF7F00FFu, someParams(),
                                          {"tree"}),
        EntityCreateArgs::makeHarvestable(kUuid, turned(vAt, Vec3(1.0f)), 0x11223344u, {}, {})}},
      {"blueprint",
       RecordKind::Blueprint,
       {EntityCreateArgs::makeBlueprint(turned(vAt, Vec3(1.0f)), "$CONTENT_DATA/Blueprints/car.blueprint", 0,
                                        {"x"}),
        EntityCreateArgs::makeBlueprint(Transform(vAt, Quat(1, 0, 0, 0), Vec3(1.0f)),
                                        plotsmith::inlineShapeBlueprintText(kUuid, 0x00FF8800u), 0, {})}},
      {"node",
       RecordKind::Node,
       {EntityCreateArgs::makeNode(turned(vAt, Vec3(1.0f, 2.0f, 3.0f)), {"CAMERA", "path"}, someParams()),
        EntityCreateArgs::makeNode(turned(vAt, Vec3(1.0f)), {"path", "end"}, {})}},
      {"prefab",
       RecordKind::Prefab,
       {EntityCreateArgs::makePrefab("$CONTENT_DATA/Prefabs/hut.prefab", turned(vAt, Vec3(2.0f)), {},
                                     {"p", "q"}, 3),
        EntityCreateArgs::makePrefab("$GAME_DATA/Prefabs/well.prefab", turned(vAt, Vec3(1.0f)), {}, {}, 0)}},
      {"decal",
       RecordKind::Decal,
       {EntityCreateArgs::makeDecal(turned(vAt, Vec3(3.0f, 1.0f, 0.5f)), 0x80FF4020u, 3, 12, {"d"})}},
      {"voxel mesh",
       RecordKind::VoxelMesh,
       {EntityCreateArgs::makeVoxelMesh(kUuid, turned(vAt, Vec3(4.0f)), -2, 5, true, 3, false),
        EntityCreateArgs::makeVoxelMesh(kDecalUuid, turned(vAt, Vec3(1.0f)), 7, 1, false, 0, false)}},
  };
}

// Payloads are compared by hash, so a failure says that something in the payload differs but not
// which field. The ASSERT leaves only this helper; the calling test carries on with its next
// record.
void expectSame(const EntityCreateArgs& read, const EntityCreateArgs& written, const std::string& sWhat) {
  EXPECT_EQ(read.eTypeId, written.eTypeId) << sWhat;
  EXPECT_EQ(read.transform, written.transform) << sWhat;
  ASSERT_TRUE(read.payload && written.payload) << sWhat;
  EXPECT_EQ(read.payload->hash(), written.payload->hash()) << sWhat;
}

class EntityRecordsTest : public testing::Test {
protected:
  // The context points at the fixture's m_decals and must not outlive the test. Without an
  // argument it asks for the newest byte version; bit records have their own numbering, and tests
  // that read them back pass 10.
  plotsmith::RecordReadContext context(uint32_t uVersion = plotsmith::kRecordVersion) const {
    plotsmith::RecordReadContext c;
    c.sSource = "$CONTENT_DATA/Tiles/test.tile";
    c.vOrigin = m_vOrigin;
    c.uVersion = uVersion;
    c.pDecals = &m_decals;
    return c;
  }

  // As members, both captures are in place before a test body starts and collect for its whole
  // length. A test that needs to see only its latest messages has to call clear() itself.
  LogCapture m_log;
  AssertCapture m_asserts;
  plotsmith::DecalDirectory m_decals = decals();
  // The context hands this origin to the reader, so a test that compares positions must either
  // give the same value to the writer or set the context's origin to zero.
  Vec3 m_vOrigin{64.0f, 128.0f, 0.0f};
};

TEST_F(EntityRecordsTest, EveryKindComesBackFromBothEncodings) {
  plotsmith::RecordWriteOptions options;
  options.vOrigin = m_vOrigin;
  options.pDecals = &m_decals;
  for (const KindCase& c : everyKind()) {
    // Byte records, after a leading byte that is not theirs.
    std::vector<uint8_t> vecBytes{0xAB};
    // The writer appends to the vector and leaves what is already there alone, which is why the
    // leading 0xAB survives. Its result is the number of records written, not of bytes.
    ASSERT_EQ(plotsmith::writeByteRecords(c.eKind, vecBytes, c.vecArgs, options), c.vecArgs.size())
        << c.szName;
    std::vector<EntityCreateArgs> vecRead;
    // The reader starts at the given offset and moves it past what it read. Starting at 1 skips
    // the foreign byte, and the offset must end exactly at the size, so that several record groups
    // can stand one after another in a buffer.
    size_t uOffset = 1;
    ASSERT_TRUE(plotsmith::readByteRecords(c.eKind, vecRead, vecBytes.data(), vecBytes.size(), uOffset,
                                           uint32_t(c.vecArgs.size()), context()))
        << c.szName;
    EXPECT_EQ(uOffset, vecBytes.size()) << c.szName;
    ASSERT_EQ(vecRead.size(), c.vecArgs.size()) << c.szName;
    for (size_t u = 0; u < vecRead.size(); ++u)
      expectSame(vecRead[u], c.vecArgs[u], std::string(c.szName) + " byte " + std::to_string(u));

    // Bit records, after a single bit so that none starts on a byte boundary.
    BitStream stream;
    stream.WriteBool(true);
    ASSERT_EQ(plotsmith::writeBitRecords(c.eKind, stream, c.vecArgs, options), c.vecArgs.size()) << c.szName;
    bool bFirst = false;
    // The leading bit has to be taken out before the records are read, since writing and reading
    // here use the same stream with separate positions.
    ASSERT_TRUE(stream.ReadBit(bFirst));
    vecRead.clear();
    plotsmith::RecordReadContext bits = context(10);
    ASSERT_TRUE(plotsmith::readBitRecords(c.eKind, vecRead, stream, uint32_t(c.vecArgs.size()), bits))
        << c.szName;
    // No unread bit may remain. In a stream that is not byte aligned, even a one-bit error in a
    // record's length would displace everything after it.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u) << c.szName;
    ASSERT_EQ(vecRead.size(), c.vecArgs.size()) << c.szName;
    for (size_t u = 0; u < vecRead.size(); ++u) {
      const std::string sWhat = std::string(c.szName) + " bit " + std::to_string(u);
      EXPECT_EQ(vecRead[u].transform.getPosition(), c.vecArgs[u].transform.getPosition()) << sWhat;
      // A blueprint is held only to its position in the bit encoding; the other kinds must match
      // in type, whole transform and payload.
      if (c.eKind != RecordKind::Blueprint) expectSame(vecRead[u], c.vecArgs[u], sWhat);
    }
  }
  EXPECT_TRUE(m_asserts.empty());
  EXPECT_EQ(m_log.errorCount(), 0u);
}

TEST_F(EntityRecordsTest, TheCurrentByteRecordsAreTheTileWritersOwn) {
  // The tile writer's records of version 13 and the editor's are the same bytes.
  const tile::RecordWriter writer(13);
  tile::RecordStream asset, prefab, decal, harvestable, nodes, blueprint;
  terrain::TerrainAsset a;
  a.uuid = kUuid;
  a.pos = Vec3(1.0f, 2.0f, 3.0f);
  a.scale = Vec3(0.25f);
  a.colors = {{"body", 0x11223344u}};
  a.tags = {"a", "b"};
  writer.asset(asset, a);
  terrain::TerrainPrefab p;
  p.name = "$GAME_DATA/x.prefab";
  p.tags = {"t"};
  p.flags = 2;
  writer.prefab(prefab, p);
  terrain::TerrainDecal d;
  // The tile structure holds the decal's uuid, while the editor's arguments below hold index 3.
  // The bytes agree only because the directory in the options translates the index into this uuid.
  d.decalId = kDecalUuid;
  d.color = 0x80FF4020u;
  d.layer = 12;
  writer.decal(decal, d);
  terrain::TerrainHarvestable h;
  h.uuid = kUuid;
  // The record's colour word and the editor's are the same value (red in the high byte).
  h.color = 0x11223344u;
  writer.harvestable(harvestable, h);
  terrain::TerrainNode n;
  n.tags = {"x", "y"};
  // Nodes are handed over as one list, not one by one like the other kinds, because their tags are
  // stored in a table shared by the whole group and written ahead of the first node.
  writer.nodes(nodes, {n}, {{}});
  terrain::TerrainCreation b;
  b.pathOrJson = "$GAME_DATA/b.blueprint";
  b.tags = {"t"};
  writer.blueprint(blueprint, b);

  const Transform at(Vec3(1.0f, 2.0f, 3.0f), Quat(1, 0, 0, 0), Vec3(0.25f));
  // Each case refers to one of the streams above instead of copying it, so the streams must be
  // filled before this point and live as long as the table. The harvestable's scale of 0.25
  // answers to a field left at its default in h.
  const struct {
    RecordKind eKind;
    EntityCreateArgs args;
    const tile::RecordStream& expected;
  } cases[] = {
      {RecordKind::Asset, EntityCreateArgs::makeAsset(kUuid, at, {{"body", 0x11223344u}}, {"a", "b"}), asset},
      {RecordKind::Prefab, EntityCreateArgs::makePrefab("$GAME_DATA/x.prefab", Transform(), {}, {"t"}, 2),
       prefab},
      {RecordKind::Decal, EntityCreateArgs::makeDecal(Transform(), 0x80FF4020u, 3, 12, {}), decal},
      {RecordKind::Harvestable,
       EntityCreateArgs::makeHarvestable(kUuid, Transform(Vec3(0.0f), Quat(1, 0, 0, 0), Vec3(0.25f)),
                                         0x11223344u, {}, {}),
       harvestable},
      {RecordKind::Node, EntityCreateArgs::makeNode(Transform(), {"x", "y"}, {}), nodes},
      {RecordKind::Blueprint,
       EntityCreateArgs::makeBlueprint(Transform(), "$GAME_DATA/b.blueprint", 0, {"t"}), blueprint},
  };
  // The origin is left unset, since the tile writer is given none either; a shift on one side
  // alone would make the position bytes differ.
  plotsmith::RecordWriteOptions options;
  options.pDecals = &m_decals;
  for (const auto& c : cases) {
    std::vector<uint8_t> vecBytes;
    EXPECT_EQ(plotsmith::writeByteRecords(c.eKind, vecBytes, {c.args}, options), 1u);
    EXPECT_EQ(vecBytes, c.expected.vecBytes) << plotsmith::recordKindName(c.eKind);
  }
}

// The tile writer lays out each version of the format as the game's reader expects it; the editor
// reads all of them, the game's versions and the older ones alike.
TEST_F(EntityRecordsTest, EveryTileVersionIsRead) {
  // This pins the lower end of the loop. If the constant were raised, the loop would silently
  // cover fewer versions, and this line reports that instead.
  ASSERT_EQ(plotsmith::kOldestRecordVersion, 1u);
  for (uint32_t v = plotsmith::kOldestRecordVersion; v <= plotsmith::kRecordVersion; ++v) {
    const tile::RecordWriter writer(v);
    const std::string sVersion = "version " + std::to_string(v);
    plotsmith::RecordReadContext c = context(v);
    // The fixture's origin is cleared because the tile writer is given no origin, and the
    // positions read are compared directly with the ones put in.
    c.vOrigin = Vec3(0.0f);
    // Records up to version 3 name their asset instead of holding a uuid, so the reader needs this
    // lookup to arrive at kUuid. Any other name gives the nil uuid.
    c.assetNamed = [](const std::string& sName) { return sName == "asset_mine" ? kUuid : Uuid(); };

    tile::RecordStream assets;
    terrain::TerrainAsset a;
    a.uuid = kUuid;
    a.pos = Vec3(5.0f, 6.0f, 7.0f);
    // The axes differ so that the loss of two of them is visible: version 4 gives back (0.5, 0.5,
    // 0.5), taken from x, and version 5 gives back (0.5, 0.25, 2).
    a.scale = Vec3(0.5f, 0.25f, 2.0f);
    a.colors = {{"body", 0x11223344u}};
    a.tags = {"mine"};
    writer.asset(assets, a, "asset_mine");
    std::vector<EntityCreateArgs> vecRead;
    size_t uOffset = 0;
    ASSERT_TRUE(plotsmith::readByteRecords(RecordKind::Asset, vecRead, assets.vecBytes.data(),
                                           assets.vecBytes.size(), uOffset, 1, c))
        << sVersion;
    EXPECT_EQ(uOffset, assets.vecBytes.size()) << sVersion;
    // Up to version 4 one scale stands for the three axes; up to version 3 the asset is named.
    EXPECT_EQ(vecRead[0].transform.getScale(), v >= 5 ? a.scale : Vec3(a.scale.x)) << sVersion;
    EXPECT_EQ(vecRead[0].transform.getPosition(), a.pos) << sVersion;
    EXPECT_EQ(vecRead[0].payloadAs<EntityCreateArgs::Asset>()->uuid, kUuid) << sVersion;
    EXPECT_EQ(vecRead[0].payloadAs<EntityCreateArgs::Asset>()->colorMap, a.colors) << sVersion;
    // Asset tags exist from version 12. In an older record the tag has no place, so an empty set
    // is the right result and not a loss in reading.
    EXPECT_EQ(vecRead[0].payloadAs<EntityCreateArgs::Asset>()->tags.size(), v >= 12 ? 1u : 0u) << sVersion;

    tile::RecordStream prefabs;
    terrain::TerrainPrefab p;
    p.name = "$GAME_DATA/hut.prefab";
    p.scale = Vec3(3.0f);
    p.tags = {"a", "b"};
    p.flags = 1;
    writer.prefab(prefabs, p);
    vecRead.clear();
    uOffset = 0;
    ASSERT_TRUE(plotsmith::readByteRecords(RecordKind::Prefab, vecRead, prefabs.vecBytes.data(),
                                           prefabs.vecBytes.size(), uOffset, 1, c))
        << sVersion;
    EXPECT_EQ(uOffset, prefabs.vecBytes.size()) << sVersion;
    // Prefab records carry a scale from version 9; for an older one the reader supplies 1.
    EXPECT_EQ(vecRead[0].transform.getScale(), Vec3(v >= 9 ? 3.0f : 1.0f)) << sVersion;
    const auto* pPrefab = vecRead[0].payloadAs<EntityCreateArgs::Prefab>();
    EXPECT_EQ(pPrefab->tags, (plotsmith::TagSet{"a", "b"})) << sVersion << ": old tag text split at ';'";
    EXPECT_EQ(pPrefab->flags, 1u) << sVersion;

    tile::RecordStream blueprints;
    terrain::TerrainCreation b;
    // The blueprint that names a prefab is written first and the proper one second. That way
    // back() below is the car blueprint in every version, also in version 6, where the first is
    // dropped.
    b.pathOrJson = "$GAME_DATA/old.prefab";
    writer.blueprint(blueprints, b);
    b.pathOrJson = "$GAME_DATA/car.blueprint";
    b.tags = {"t"};
    writer.blueprint(blueprints, b);
    vecRead.clear();
    uOffset = 0;
    ASSERT_TRUE(plotsmith::readByteRecords(RecordKind::Blueprint, vecRead, blueprints.vecBytes.data(),
                                           blueprints.vecBytes.size(), uOffset, 2, c))
        << sVersion;
    EXPECT_EQ(uOffset, blueprints.vecBytes.size()) << sVersion;
    // A successful read can return fewer entries than the count asked for. The dropped record is
    // still stepped over, as the offset check above shows, so callers must not take the count for
    // the size of the result.
    ASSERT_EQ(vecRead.size(), v == 6 ? 1u : 2u) << sVersion << ": version 6 drops blueprints naming prefabs";
    EXPECT_EQ(vecRead.back().payloadAs<EntityCreateArgs::Blueprint>()->tags.size(), v >= 13 ? 1u : 0u)
        << sVersion;

    tile::RecordStream decalRecords, harvestables;
    terrain::TerrainDecal d;
    d.decalId = kDecalUuid;
    d.tags = {"d"};
    writer.decal(decalRecords, d);
    terrain::TerrainHarvestable h;
    h.uuid = kUuid;
    h.tags = {"h"};
    writer.harvestable(harvestables, h);
    vecRead.clear();
    uOffset = 0;
    EXPECT_TRUE(plotsmith::readByteRecords(RecordKind::Decal, vecRead, decalRecords.vecBytes.data(),
                                           decalRecords.vecBytes.size(), uOffset, 1, c));
    // Decals and harvestables lie in separate streams, so the offset goes back to 0. The vector is
    // not cleared, because reading appends: the decal stays at index 0 and the harvestable arrives
    // at index 1.
    uOffset = 0;
    EXPECT_TRUE(plotsmith::readByteRecords(RecordKind::Harvestable, vecRead, harvestables.vecBytes.data(),
                                           harvestables.vecBytes.size(), uOffset, 1, c));
    EXPECT_EQ(uOffset, harvestables.vecBytes.size()) << sVersion;
    ASSERT_EQ(vecRead.size(), 2u);
    EXPECT_EQ(vecRead[0].payloadAs<EntityCreateArgs::Decal>()->decalIndex, 3u) << sVersion;
    EXPECT_EQ(vecRead[1].payloadAs<EntityCreateArgs::Harvestable>()->tags.size(), v >= 12 ? 1u : 0u)
        << sVersion;
  }
  // This check stands ahead of the cases below, which provoke messages on purpose.
  EXPECT_EQ(m_log.errorCount(), 0u);

  // An old asset record naming an asset no definition has gives the nil uuid, and says so.
  const tile::RecordWriter old(3);
  tile::RecordStream named;
  old.asset(named, terrain::TerrainAsset(), "asset_gone");
  std::vector<EntityCreateArgs> vecNamed;
  size_t uNamed = 0;
  // This context has no assetNamed function. An unresolved name does not make the read fail: the
  // record is kept with the nil uuid, so the entity's other data is not lost along with its asset.
  ASSERT_TRUE(plotsmith::readByteRecords(RecordKind::Asset, vecNamed, named.vecBytes.data(),
                                         named.vecBytes.size(), uNamed, 1, context(3)));
  EXPECT_TRUE(vecNamed[0].payloadAs<EntityCreateArgs::Asset>()->uuid.isNil());
  EXPECT_TRUE(m_log.contains("Asset named 'asset_gone' not found!")) << m_log.all();

  // Records of a version the format never had are not read at all.
  for (uint32_t v : {0u, plotsmith::kRecordVersion + 1}) {
    std::vector<EntityCreateArgs> vecNone;
    size_t uNone = 0;
    EXPECT_FALSE(plotsmith::readByteRecords(RecordKind::Asset, vecNone, named.vecBytes.data(),
                                            named.vecBytes.size(), uNone, 1, context(v)));
    EXPECT_TRUE(vecNone.empty());
    EXPECT_TRUE(m_log.contains("The asset records of '$CONTENT_DATA/Tiles/test.tile' are of version " +
                               std::to_string(v) + ", which this editor does not read"))
        << m_log.all();
  }
}

TEST_F(EntityRecordsTest, RecordsHaveTheSizesTheFormatFixes) {
  // Writes a single record with default options, which means no origin shift, no filter and no
  // decal directory. Its bytes can be counted from the first one.
  const auto bytesOf = [](RecordKind eKind, const EntityCreateArgs& args) {
    std::vector<uint8_t> vec;
    plotsmith::writeByteRecords(eKind, vec, {args});
    return vec;
  };
  // The transform takes 40 bytes and the uuid 16. That leaves 2 for the empty colours and the
  // empty tags.
  EXPECT_EQ(bytesOf(RecordKind::Asset, EntityCreateArgs::makeAsset(kUuid, Transform(), {}, {})).size(), 58u);
  EXPECT_EQ(bytesOf(RecordKind::VoxelMesh,
                    EntityCreateArgs::makeVoxelMesh(kUuid, Transform(), 1, 2, true, 3, false))
                .size(),
            69u);
  // The sum follows the layout: the number of tags in the table, "ab" and "cde" each behind a
  // length byte, the transform, the node's number of tags, one index byte per tag and four bytes
  // for no parameters. That makes 55.
  EXPECT_EQ(bytesOf(RecordKind::Node, EntityCreateArgs::makeNode(Transform(), {"ab", "cde"}, {})).size(),
            1u + 3u + 4u + 40u + 1u + 2u + 4u);
  std::vector<uint8_t> vecNone;
  // The vector's type is spelled out because there are overloads for creation arguments and for
  // entities, and a bare {} would fit both.
  EXPECT_EQ(plotsmith::writeByteRecords(RecordKind::Node, vecNone, std::vector<EntityCreateArgs>{}), 0u);
  EXPECT_TRUE(vecNone.empty()) << "no nodes, no tag table";

  // A harvestable of colour (1, 0.5, 0, 1): the colour word's bytes, then four zero bytes for no
  // parameters, then no tags.
  const std::vector<uint8_t> vecHarvestable = bytesOf(
      RecordKind::Harvestable, EntityCreateArgs::makeHarvestable(kUuid, Transform(), 0xFF7F00FFu, {}, {}));
  ASSERT_EQ(vecHarvestable.size(), 40u + 16u + 4u + 4u + 1u);
  // Offset 56 is just past the transform and the uuid. The colour word goes out with its high byte
  // first, so 0xFF7F00FF is stored as FF 7F 00 FF; a little-endian write would give FF 00 7F FF.
  EXPECT_EQ(std::vector<uint8_t>(vecHarvestable.begin() + 56, vecHarvestable.begin() + 64),
            (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0xFF, 0, 0, 0, 0}));

  // Bit records store lengths in network order.
  BitStream stream;
  plotsmith::writeBitRecords(
      RecordKind::Prefab, stream,
      std::vector<EntityCreateArgs>{EntityCreateArgs::makePrefab("$A/bc", Transform(), {}, {}, 0)});
  // The check that follows looks at nine bytes: the path length 5 as four bytes with the highest
  // first, then the five characters of the path. This line makes sure that they exist.
  ASSERT_GE(stream.GetNumberOfBytesUsed(), 9u);
  EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + 9),
            (std::vector<uint8_t>{0, 0, 0, 5, '$', 'A', '/', 'b', 'c'}));
}

TEST_F(EntityRecordsTest, RecordsCutShortAreRefusedWholeWithTheRecordNamed) {
  plotsmith::RecordWriteOptions options;
  options.vOrigin = m_vOrigin;
  options.pDecals = &m_decals;
  for (const KindCase& c : everyKind()) {
    std::vector<EntityCreateArgs> vecArgs = c.vecArgs;
    // Repeating the last entry gives each kind at least two records, even the decal, which has one
    // case. The damage then falls on a record that comes after sound ones, and those must be
    // thrown away as well.
    vecArgs.push_back(c.vecArgs.back());
    const uint32_t uCount = uint32_t(vecArgs.size());
    std::vector<uint8_t> vecBytes;
    plotsmith::writeByteRecords(c.eKind, vecBytes, vecArgs, options);
    // One byte less harms only the last record, which is why the log line expected below names
    // record uCount of uCount, for instance "Record 3 of the 3 asset records".
    vecBytes.pop_back();
    // The vector starts with one element so that a failed read can be seen to leave the caller's
    // earlier entries alone, neither adding to them nor clearing them.
    std::vector<EntityCreateArgs> vecRead(1);
    size_t uOffset = 0;
    // The log is emptied for each kind so that the line searched for below comes from this read.
    m_log.clear();
    EXPECT_FALSE(plotsmith::readByteRecords(c.eKind, vecRead, vecBytes.data(), vecBytes.size(), uOffset,
                                            uCount, context()))
        << c.szName;
    EXPECT_EQ(vecRead.size(), 1u) << c.szName << ": nothing half-read is handed on";
    EXPECT_EQ(uOffset, 0u) << c.szName;
    const std::string sLine = "Record " + std::to_string(uCount) + " of the " + std::to_string(uCount) + " " +
                              c.szName + " records of '$CONTENT_DATA/Tiles/test.tile'";
    EXPECT_TRUE(m_log.contains(sLine)) << sLine;

    // A count beyond the records is refused the same way.
    vecBytes.clear();
    // The buffer is whole again here, having been cleared first because the writer appends. Only
    // the count is wrong this time, and the reader must stop at the end of the bytes instead of
    // trusting it.
    plotsmith::writeByteRecords(c.eKind, vecBytes, vecArgs, options);
    uOffset = 0;
    EXPECT_FALSE(plotsmith::readByteRecords(c.eKind, vecRead, vecBytes.data(), vecBytes.size(), uOffset,
                                            1000000, context()))
        << c.szName;

    BitStream stream;
    plotsmith::writeBitRecords(c.eKind, stream, vecArgs, options);
    // The cut stream is one byte shorter than the bytes in use. The last of those may be partly
    // filled, so between one and eight bits of the last record are lost.
    BitStream cut(stream.GetData(), stream.GetNumberOfBytesUsed() - 1, true);
    EXPECT_FALSE(plotsmith::readBitRecords(c.eKind, vecRead, cut, uCount, context(10))) << c.szName;
    // On failure the stream is put back where the read began, just as the byte reader leaves its
    // offset unchanged.
    EXPECT_EQ(cut.GetReadOffset(), 0u) << c.szName;
    EXPECT_EQ(vecRead.size(), 1u) << c.szName;
  }

  // A node naming a tag its table lacks is damaged.
  std::vector<uint8_t> vecNode;
  plotsmith::writeByteRecords(RecordKind::Node, vecNode,
                              {EntityCreateArgs::makeNode(Transform(), {"a"}, {})});
  // The sum leads to the node's first tag index: one byte for the table's size, two for "a" with
  // its length, 40 for the transform and one for the node's number of tags. The table has a single
  // tag at index 0, so 5 points outside it.
  vecNode[1 + 2 + 40 + 1] = 5;
  std::vector<EntityCreateArgs> vecRead;
  size_t uOffset = 0;
  EXPECT_FALSE(plotsmith::readByteRecords(RecordKind::Node, vecRead, vecNode.data(), vecNode.size(), uOffset,
                                          1, context()));
  // Versions the game never wrote are refused.
  for (uint32_t v : {4u, 14u}) {
    EXPECT_FALSE(plotsmith::readByteRecords(RecordKind::Node, vecRead, vecNode.data(), vecNode.size(),
                                            uOffset, 1, context(v)));
  }
  EXPECT_TRUE(vecRead.empty());
}

TEST_F(EntityRecordsTest, WritersFilterByBoxExportFlagAndTheirCallerAndAddInheritedTags) {
  TestEntityKind prefabs(plotsmith::EntityTypeId_Prefab);
  // The arguments get the same default transform for all the entities, and the real place goes
  // into the instance's transform. The box can therefore tell them apart only if the writer asks
  // the entity for its current transform. The returned entity points at prefabs, which has to
  // outlive it.
  const auto place = [&prefabs](uint32_t uId, const Vec3& vAt, uint32_t uFlags) {
    TestEntityKind::Instance& instance = prefabs.m_mapInstances[uId];
    instance.args = EntityCreateArgs::makePrefab("$GAME_DATA/p.prefab", Transform(), {}, {"own"}, uFlags);
    instance.transform = Transform(vAt, Quat(1, 0, 0, 0), Vec3(1.0f));
    return plotsmith::Entity{uId, &prefabs};
  };
  // Entity 2 stands exactly on the upper x bound and entity 4 just inside it. Entity 3 lies well
  // inside the box but lacks flag value 2, which the others have, and so matters only for the
  // export option.
  const std::vector<plotsmith::Entity> vecEntities = {
      place(1, Vec3(0.0f), 2), place(2, Vec3(64.0f, 10.0f, 0.0f), 2), place(3, Vec3(10.0f), 0),
      place(4, Vec3(63.9f, 0.0f, 0.0f), 2)};
  // Keyed by entity id; entities without an entry are written with their own tags alone.
  std::unordered_map<uint32_t, plotsmith::TagSet> mapInherited{{4, {"outer"}}};
  plotsmith::RecordWriteOptions options;
  options.filter = Aabb::fromMinMax(Vec3(0.0f, 0.0f, -100.0f), Vec3(64.0f, 64.0f, 100.0f));
  options.pInheritedTags = &mapInherited;
  std::vector<uint8_t> vecBytes;
  // The lower bound is inside, the upper outside.
  EXPECT_EQ(plotsmith::writeByteRecords(RecordKind::Prefab, vecBytes, vecEntities, options), 3u);
  options.bExportOnly = true;
  vecBytes.clear();
  // Entity 3, with flags 0, now drops out as well, leaving entities 1 and 4.
  EXPECT_EQ(plotsmith::writeByteRecords(RecordKind::Prefab, vecBytes, vecEntities, options), 2u);
  std::vector<EntityCreateArgs> vecRead;
  size_t uOffset = 0;
  ASSERT_TRUE(plotsmith::readByteRecords(RecordKind::Prefab, vecRead, vecBytes.data(), vecBytes.size(),
                                         uOffset, 2, context()));
  EXPECT_EQ(vecRead[0].payloadAs<EntityCreateArgs::Prefab>()->tags, plotsmith::TagSet{"own"});
  // Records keep the order of the entities, so index 1 is entity 4. Its inherited tag is added to
  // its own and does not replace it.
  EXPECT_EQ(vecRead[1].payloadAs<EntityCreateArgs::Prefab>()->tags, (plotsmith::TagSet{"outer", "own"}));
  options.keep = [](const plotsmith::Entity& e, const EntityCreateArgs&) { return e.id == 4; };
  vecBytes.clear();
  // The caller's filter works on top of the others: the box and the export option are still set,
  // and entity 4 is the one that passes all three.
  EXPECT_EQ(plotsmith::writeByteRecords(RecordKind::Prefab, vecBytes, vecEntities, options), 1u);
}

} // namespace

namespace {

// The editor's bit records inside a prefab file are what the game's prefab reader reads.
TEST_F(EntityRecordsTest, TheGamesPrefabReaderReadsTheBitRecords) {
  const std::vector<KindCase> vecKinds = everyKind();
  // Looks up a kind's arguments in the one list made above, so that what is written and what is
  // later expected come from the same values. A kind without a case gives an empty list.
  const auto argsOf = [&](RecordKind eKind) {
    for (const KindCase& c : vecKinds)
      if (c.eKind == eKind) return c.vecArgs;
    return std::vector<EntityCreateArgs>();
  };
  // The groups in file order, kinematics empty; each group's count and size in bits.
  const RecordKind arrOrder[] = {RecordKind::Blueprint, RecordKind::Prefab, RecordKind::Node,
                                 RecordKind::Asset,     RecordKind::Decal,  RecordKind::Harvestable};
  plotsmith::RecordWriteOptions options;
  // No origin is set, so positions are stored as they are and can be compared directly with the
  // arguments at the end.
  options.pDecals = &m_decals;
  // The records are built in a stream of their own because the header in front of them needs each
  // group's count and size, which are known only after writing.
  BitStream body;
  std::vector<std::array<uint32_t, 2>> vecGroups;
  for (RecordKind eKind : arrOrder) {
    const uint32_t uStart = body.GetNumberOfBitsUsed();
    const uint32_t uCount = plotsmith::writeBitRecords(eKind, body, argsOf(eKind), options);
    // Sizes are differences in bits, since a group may end in the middle of a byte and the next
    // one starts right there.
    vecGroups.push_back({uCount, body.GetNumberOfBitsUsed() - uStart});
  }
  vecGroups.push_back({0, 0}); // kinematics
  vecGroups.push_back({0, 0}); // voxel meshes
  BitStream file;
  file.Write<uint32_t>(terrain::PrefabHeader::kMagic);
  file.Write<uint32_t>(10);
  // Each group takes four words, with a zero ahead of the count and another ahead of the size.
  // With the magic and the version that makes 2 + 8 * 4 = 34 words, or 136 whole bytes, so padding
  // that aligned data within the body also aligns it within the file.
  for (const auto& group : vecGroups)
    for (uint32_t u : {0u, group[0], 0u, group[1]})
      file.Write<uint32_t>(u);
  // The copy is counted in bits, because the body need not end on a byte boundary.
  file.WriteBitsFrom(body, body.GetNumberOfBitsUsed());

  BitStream in(file.GetData(), file.GetNumberOfBytesUsed(), false);
  const terrain::PrefabHeader header = terrain::PrefabFile::readHeader(in);
  ASSERT_TRUE(header.bValid);
  terrain::PrefabContent content;
  ASSERT_TRUE(terrain::PrefabFile::readContent(in, header, terrain::PrefabContentFilter::All, content));
  ASSERT_EQ(content.vecBlueprints.size(), 2u);
  EXPECT_EQ(content.vecBlueprints[0].pathOrJson, "$CONTENT_DATA/Blueprints/car.blueprint");
  EXPECT_EQ(content.vecBlueprints[0].tags, terrain::TagList{"x"});
  EXPECT_EQ(content.vecBlueprints[0].pos, argsOf(RecordKind::Blueprint)[0].transform.getPosition());
  ASSERT_EQ(content.vecPrefabs.size(), 2u);
  EXPECT_EQ(content.vecPrefabs[0].tags, (terrain::TagList{"p", "q"}));
  EXPECT_EQ(content.vecPrefabs[0].scale, Vec3(2.0f));
  ASSERT_EQ(content.vecNodes.size(), 2u);
  // Both nodes have the tag "path", so the group's tag table is put to use for a shared entry, and
  // each node must still get its own tags in the order given.
  EXPECT_EQ(content.vecNodes[1].tags, (terrain::TagList{"path", "end"}));
  ASSERT_TRUE(content.vecNodes[0].params);
  ASSERT_EQ(content.vecAssets.size(), 2u);
  EXPECT_EQ(content.vecAssets[0].uuid, kUuid);
  EXPECT_EQ(content.vecAssets[0].colors.at("trim"), 7u);
  ASSERT_EQ(content.vecDecals.size(), 1u);
  // The file holds the decal's uuid and not the editor's index 3, which would mean nothing without
  // the directory.
  EXPECT_EQ(content.vecDecals[0].decalId, kDecalUuid);
  EXPECT_EQ(content.vecDecals[0].layer, 12);
  ASSERT_EQ(content.vecHarvestables.size(), 2u);
  // (1, 0.5, 0, 1) in the game's harvestable colour form.
  EXPECT_EQ(content.vecHarvestables[0].color, terrain::packColorABGR(1.0f, 127.0f / 255.0f, 0.0f, 1.0f));
  EXPECT_EQ(content.vecHarvestables[0].tags, terrain::TagList{"tree"});
}

} // namespace

namespace {

// Damaged data of any shape is refused or read within its bounds, never past them.
TEST_F(EntityRecordsTest, GarbageIsReadWithinItsBoundsOrRefused) {
  // A fixed seed makes each run produce the same bytes, so a failing round can be repeated. One
  // more or one fewer call to next() changes all the data after it.
  uint32_t uState = 12345;
  const auto next = [&uState] {
    uState = uState * 1103515245u + 12345u;
    // The result is taken from the middle of the state because the low bits of such a generator
    // repeat after very short periods; the lowest one merely alternates. The unsigned arithmetic
    // is meant to wrap.
    return uint8_t(uState >> 16);
  };
  const RecordKind arrKinds[] = {RecordKind::Asset,    RecordKind::Harvestable, RecordKind::Blueprint,
                                 RecordKind::Node,     RecordKind::Prefab,      RecordKind::Decal,
                                 RecordKind::VoxelMesh};
  for (int iRound = 0; iRound < 300; ++iRound) {
    // Between 1 and 256 bytes, so the pointer given to the readers belongs to a buffer that is not
    // empty.
    std::vector<uint8_t> vecBytes(size_t(next()) + 1);
    // About four bytes in five are made 0 to 3. Bytes that serve as counts and lengths are then
    // often small enough for a reader to get some way into the data, where evenly spread bytes
    // would mostly be refused at the first length.
    for (uint8_t& u : vecBytes)
      u = next() < 200 ? next() % 4 : next();
    for (RecordKind eKind : arrKinds) {
      std::vector<EntityCreateArgs> vecRead;
      size_t uOffset = 0;
      const uint32_t uCount = 1 + next() % 4;
      // The versions run from 5 to 13 here and from 1 to 10 for the bit records below. Success is
      // allowed, since random bytes can form valid records, but the offset must then stay within
      // the buffer, and the result may be smaller than the count because a reader can drop
      // records.
      if (plotsmith::readByteRecords(eKind, vecRead, vecBytes.data(), vecBytes.size(), uOffset, uCount,
                                     context(5 + next() % 9))) {
        EXPECT_LE(uOffset, vecBytes.size());
        EXPECT_LE(vecRead.size(), uCount);
      } else {
        // A refusal must leave no trace: no entries and an offset still at the start, whichever
        // record the reader gave up on.
        EXPECT_TRUE(vecRead.empty());
        EXPECT_EQ(uOffset, 0u);
      }
      BitStream stream(vecBytes.data(), uint32_t(vecBytes.size()), false);
      vecRead.clear();
      if (!plotsmith::readBitRecords(eKind, vecRead, stream, uCount, context(1 + next() % 10))) {
        EXPECT_TRUE(vecRead.empty());
      }
    }
  }
}

} // namespace

namespace {

TEST(EntityRecordKinds, OnlyTheSavedKindsHaveRecords) {
  struct Case {
    plotsmith::EntityTypeId eTypeId;
    bool bSaved;
    const char* szName;
  };
  // The last two rows are not kinds at all: the enumeration's end marker and a number well beyond
  // it. They must be answered with false like the unsaved kinds, which a lookup by index without a
  // range check would not manage.
  const Case cases[] = {{plotsmith::EntityTypeId_Asset, true, "asset"},
                        {plotsmith::EntityTypeId_Blueprint, true, "blueprint"},
                        {plotsmith::EntityTypeId_Prefab, true, "prefab"},
                        {plotsmith::EntityTypeId_Character, false, ""},
                        {plotsmith::EntityTypeId_Grid, false, ""},
                        {plotsmith::EntityTypeId_Node, true, "node"},
                        {plotsmith::EntityTypeId_Selector, false, ""},
                        {plotsmith::EntityTypeId_Decal, true, "decal"},
                        {plotsmith::EntityTypeId_Harvestable, true, "harvestable"},
                        {plotsmith::EntityTypeId_VoxelMesh, true, "voxel mesh"},
                        {plotsmith::EntityTypeId_COUNT, false, ""},
                        {200, false, ""}};
  for (const Case& c : cases) {
    RecordKind eKind = RecordKind::Asset;
    EXPECT_EQ(plotsmith::recordKindOf(c.eTypeId, eKind), c.bSaved) << int(c.eTypeId);
    // The name is looked up only for saved kinds, because eKind has no meaning after a false
    // result.
    if (c.bSaved) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(plotsmith::recordKindName(eKind), c.szName);
    }
  }
}

} // namespace

} // namespace entity_records_test
