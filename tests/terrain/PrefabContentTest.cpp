// Prefab files read by bv.terrainTile.getContentFromPrefab, written here in the prefab layout.
#include "ScriptTerrainFixture.h"

#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "terrain/PrefabFile.h"

#include <functional>

namespace prefab_content_test {

using namespace terrain;
using terrain_test::ScriptTerrainFixture;

namespace {

const Uuid kStone = Uuid::fromString("5a5e0000-0000-4000-8000-000000000001");

// Writes prefab files field by field; each group's entries are written by a callback so that the
// group's size in bits comes out of the writing itself.
class PrefabWriter {
public:
  // The version selects which group headers image() writes, and the entry callbacks read it to
  // choose their layout.
  explicit PrefabWriter(uint32_t uVersion) : m_uVersion(uVersion) {}
  using Entries = std::function<void(PrefabWriter&)>;
  // Groups in header order: blueprints, prefabs, nodes, assets, decals, harvestables, kinematics,
  // voxel meshes; content in the same order with voxel meshes last.
  void group(int iGroup, uint32_t uCount, const Entries& write) {
    // Keeps the callback for image() to run. The count is recorded as given and not compared with
    // the entries written, which lets a test write a false one.
    m_arrGroups[size_t(iGroup)] = {uCount, write};
  }

  void u8(uint8_t u) { m_content.Write(u); }
  void u32(uint32_t u) { m_content.Write(u); }
  void f32(float f) { m_content.Write(f); }
  void text32(const std::string& s) {
    u32(uint32_t(s.size()));
    m_content.AlignWriteToByteBoundary();
    if (!s.empty()) m_content.WriteBytes(s.data(), uint32_t(s.size()));
  }
  // The length has one byte, so a text must stay within 255 characters.
  void text8(const std::string& s) {
    u8(uint8_t(s.size()));
    m_content.AlignWriteToByteBoundary();
    if (!s.empty()) m_content.WriteBytes(s.data(), uint32_t(s.size()));
  }
  void uuid(const Uuid& uid) {
    m_content.AlignWriteToByteBoundary();
    m_content.WriteBytes(uid.m_arrBytes.data(), 16);
  }
  void tags(const std::vector<std::string>& vecTags) {
    u8(uint8_t(vecTags.size()));
    for (const std::string& s : vecTags)
      text8(s);
  }
  void transform(const Vec3& pos, bool bFull = true) {
    // Position, then the identity rotation as a quaternion with its 1 last.
    for (float f : {pos.x, pos.y, pos.z, 0.0f, 0.0f, 0.0f, 1.0f})
      f32(f);
    // The scale, 2 on each axis. Blueprint entries have none, and prefab entries have one from
    // version 5 on.
    if (bFull)
      for (int i = 0; i < 3; ++i)
        f32(2.0f);
  }
  void params(int32_t iValue, bool bPresent = true) {
    // A size of 0 stands for an entry without parameters, which a script sees as nil.
    if (!bPresent) return u32(0);
    BitStream value;
    LuaObjectSerializer::writeHeader(value);
    LuaObjectSerializer::writeInt32(value, iValue);
    // The value is serialized apart first because its size in bytes stands before it.
    u32(value.GetNumberOfBytesUsed());
    m_content.WriteBits(value.GetData(), value.GetNumberOfBytesUsed() * 8);
  }
  uint32_t version() const { return m_uVersion; }

  // The file image; uSizeFudge is added to one group's recorded size (a damaged file).
  std::vector<uint8_t> image(int iFudgedGroup = -1, uint32_t uFudge = 0) {
    // Starts the content afresh, so the same writer can give more than one image.
    m_content.Reset();
    std::array<uint32_t, 8> arrSizes{};
    for (int g : {0, 1, 2, 3, 4, 5, 6, 7}) {
      const uint32_t uStart = m_content.GetNumberOfBitsUsed();
      // Runs for each group that was set, even one the version has no header for. Setting such a
      // group would leave content that no header accounts for, so fullPrefab uses the same version
      // limits as the headers below.
      if (m_arrGroups[size_t(g)].second) m_arrGroups[size_t(g)].second(*this);
      arrSizes[size_t(g)] = m_content.GetNumberOfBitsUsed() - uStart + (g == iFudgedGroup ? uFudge : 0);
    }
    // The headers hold the sizes of the groups, so the content had to be written before them.
    BitStream file;
    file.Write(PrefabHeader::kMagic);
    file.Write(m_uVersion);
    auto header = [&](int g) {
      // A group header is four words, of which the count is the second and the size in bits the
      // fourth.
      for (uint32_t u : {0u, m_arrGroups[size_t(g)].first, 0u, arrSizes[size_t(g)]})
        file.Write(u);
    };
    header(0), header(1), header(2);
    if (m_uVersion > 2) header(3);
    if (m_uVersion > 3) header(4);
    if (m_uVersion > 5) header(5);
    // Kinematics need version 9 and voxel meshes version 8, so a version 8 file has the header of
    // group 7 but not of group 6.
    if (m_uVersion > 8) header(6);
    if (m_uVersion > 7) header(7);
    // Puts the read position at the first bit, where the copy into the file begins.
    m_content.SetReadOffset(0);
    file.WriteBitsFrom(m_content, m_content.GetNumberOfBitsUsed());
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetNumberOfBytesUsed());
  }

private:
  uint32_t m_uVersion;
  std::array<std::pair<uint32_t, Entries>, 8> m_arrGroups{};
  BitStream m_content;
};

// One entry of every group, in the layout of the version.
PrefabWriter fullPrefab(uint32_t uVersion) {
  PrefabWriter w(uVersion);
  // Assets, decals, harvestables and kinematics carry tag lists from version 9 on; blueprints and
  // prefabs from version 10 on.
  const bool bTagLists = uVersion >= 9;
  w.group(0, 2, [](PrefabWriter& p) {
    // The two entries differ only in the sorting index: 0 reads back as nil and 4 as 4.
    for (uint32_t uSorting : {0u, 4u}) {
      p.text32("$GAME_DATA/Blueprints/hut.blueprint");
      if (p.version() >= 10) p.tags({"hut"});
      p.transform({1.0f, 2.0f, 3.0f}, false);
      p.u32(uSorting);
    }
  });
  w.group(1, 1, [](PrefabWriter& p) {
    p.text32("$GAME_DATA/Prefabs/well.prefab");
    p.transform({4.0f, 5.0f, 6.0f}, p.version() >= 5);
    // The same tags in both forms, with an empty one in the middle: a list loses it on reading, a
    // text split at its semicolons keeps it.
    if (p.version() >= 10)
      p.tags({"a", "", "b"});
    else
      p.text32("a;;b");
    p.u32(9);
  });
  w.group(2, 2, [](PrefabWriter& p) {
    // The group begins with a table of its tag names, and each node then names its tags by index
    // into it, counted from 0. Index 1 is "spawn".
    p.u8(2);
    p.text8("WATER");
    p.text8("spawn");
    p.transform({7.0f, 8.0f, 9.0f});
    p.u8(2), p.u8(1), p.u8(7); // index 7 names no tag
    p.params(42);
    p.transform({7.0f, 8.0f, 9.0f});
    p.u8(0);
    p.params(0, false);
  });
  if (uVersion > 2)
    w.group(3, 2, [bTagLists](PrefabWriter& p) {
      p.transform({1.0f, 1.0f, 1.0f});
      p.uuid(kStone);
      // The same colour name twice: the first value is the one a script gets.
      p.u8(2);
      p.text8("body"), p.u32(0x80FF0000u);
      p.text8("body"), p.u32(0xFFFFFFFFu);
      if (bTagLists) p.tags({"rock"});
      p.transform({2.0f, 2.0f, 2.0f});
      p.uuid(kStone);
      p.u8(0);
      if (bTagLists) p.tags({});
    });
  if (uVersion > 3)
    w.group(4, 1, [bTagLists](PrefabWriter& p) {
      p.transform({3.0f, 3.0f, 3.0f});
      p.uuid(kStone);
      p.u32(0xFF0000FFu);
      p.u32(5);
      if (bTagLists) p.tags({"mud"});
    });
  // Harvestables and kinematics share one entry layout, so one callback writes both groups.
  auto harvestable = [bTagLists](PrefabWriter& p) {
    p.transform({5.0f, 5.0f, 5.0f});
    p.uuid(kStone);
    p.u32(0xFF0000FFu); // red, opaque
    p.params(7);
    if (bTagLists) p.tags({"tree"});
  };
  if (uVersion > 5) w.group(5, 1, harvestable);
  if (uVersion > 8) w.group(6, 1, harvestable);
  if (uVersion > 7) w.group(7, 1, [](PrefabWriter& p) { p.u32(0xDEADBEEFu); });
  return w;
}

class PrefabContentTest : public ScriptTerrainFixture {
protected:
  void SetUp() override {
    ScriptTerrainFixture::SetUp();
    // Read keeps the seven tables in the global content, where later calls of eval look at single
    // fields, and returns their lengths as one text. A refused file leaves t empty and gives
    // "none" without touching content.
    m_pGenerator = make("function Read(path, filter) "
                        "  local t = { bv.terrainTile.getContentFromPrefab(path, filter) } "
                        "  if #t == 0 then return 'none' end "
                        "  local n = {} for i = 1, 7 do n[i] = #t[i] end "
                        "  content = t return table.concat(n, ' ') "
                        "end");
  }
  // The string is made from the whole byte range, so zero bytes are kept. Each call with the
  // default name replaces the file of the call before.
  std::string write(const std::vector<uint8_t>& vecBytes, const std::string& sName = "p.prefab") {
    writeFile(m_root / "Prefabs" / sName, std::string(vecBytes.begin(), vecBytes.end()));
    return "$GAME_DATA/Prefabs/" + sName;
  }
  std::string eval(const std::string& sExpression) {
    std::string sResult;
    std::string sError = run(*m_pGenerator, "return " + sExpression, &sResult);
    // Cuts the chunk name and line off the message, so the text after "]:1: " starts right with
    // the error. The 5 is the length of that mark.
    const size_t uAt = sError.rfind("]:1: ");
    if (uAt != std::string::npos) sError = sError.substr(uAt + 5);
    return sError.empty() ? sResult : "error: " + sError;
  }
  // The filter is pasted in as Lua source; nil asks for all groups.
  std::string counts(const std::string& sPath, const std::string& sFilter = "nil") {
    return eval("Read('" + sPath + "', " + sFilter + ")");
  }
  std::unique_ptr<ScriptTerrainGenerator> m_pGenerator;
};

TEST_F(PrefabContentTest, GroupsPresentByVersion) {
  struct Case {
    uint32_t uVersion;
    const char* szCounts; // blueprints prefabs nodes assets decals harvestables kinematics
  };
  // Version 2 has just the first three groups. Voxel meshes never show, not even for version 8,
  // because a script gets seven lists.
  const Case cases[] = {
      {2, "2 1 2 0 0 0 0"}, {4, "2 1 2 2 1 0 0"}, {8, "2 1 2 2 1 1 0"}, {10, "2 1 2 2 1 1 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uVersion);
    EXPECT_EQ(counts(write(fullPrefab(c.uVersion).image())), c.szCounts);
  }
}

TEST_F(PrefabContentTest, FilteredGroupsArePassedOverExactly) {
  const std::string sPath = write(fullPrefab(10).image());
  struct Case {
    const char* szFilter;
    const char* szCounts;
  };
  // The filter is a set of bits: 1 for blueprints, 2 for nodes, 4 for assets, 16 for harvestables,
  // 32 for kinematics. 18 is 2 + 16 and gives nodes and harvestables. Prefabs have no bit here and
  // come through even with 0.
  const Case cases[] = {{"0", "0 1 0 0 0 0 0"},  {"1", "2 1 0 0 0 0 0"},  {"4", "0 1 0 2 0 0 0"},
                        {"32", "0 1 0 0 0 0 1"}, {"18", "0 1 2 0 0 1 0"}, {"nil", "2 1 2 2 1 1 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szFilter);
    EXPECT_EQ(counts(sPath, c.szFilter), c.szCounts);
  }
  // The kinematic entry read after five skipped groups is whole.
  counts(sPath, "32");
  EXPECT_EQ(eval("content[7][1].params"), "7");
  EXPECT_EQ(eval("content[7][1].tags[1]"), "tree");
}

TEST_F(PrefabContentTest, EntryFields) {
  // Called for its side effect: it fills content, which the expressions below read.
  counts(write(fullPrefab(10).image()));
  struct Case {
    const char* szExpression;
    const char* szResult;
  };
  // For the asset's colour, 0x80FF0000 has red in its lowest byte: red and green are 0, blue is
  // 255, and alpha is 128, so 128 / 255 = 0.50196.
  const Case cases[] = {
      {"content[1][1].sortingIndex", "nil"},
      {"content[1][2].sortingIndex", "4"},
      {"content[1][1].pathOrJson", "$GAME_DATA/Blueprints/hut.blueprint"},
      {"content[1][1].tags[1]", "hut"},
      {"content[2][1].name", "$GAME_DATA/Prefabs/well.prefab"},
      {"#content[2][1].tags", "2"}, // the empty tag of a tag list is dropped
      {"content[3][1].params", "42"},
      {"content[3][2].params", "nil"},
      {"table.concat(content[3][1].tags, ',')", "spawn"},
      {"content[4][2].colors", "nil"},
      {"table.concat({ bv.color.components(content[4][1].colors.body) }, ' ')", "0 0 1 0.50196081399918"},
      {"content[4][1].tags[1]", "rock"},
      {"content[5][1].layer", "5"},
      {"bv.color.components(content[6][1].color)", "1"},
      {"select(4, bv.color.components(content[6][1].color))", "1"},
      {"content[6][1].params", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szExpression);
    EXPECT_EQ(eval(c.szExpression), c.szResult);
  }
}

TEST_F(PrefabContentTest, OldPrefabTagTexts) {
  counts(write(fullPrefab(8).image()));
  EXPECT_EQ(eval("table.concat(content[2][1].tags, '|')"), "a||b");
  // Version 8 assets store no tags, yet the field must be an empty table: the length of nil would
  // be a script error.
  EXPECT_EQ(eval("#content[4][1].tags"), "0");
}

TEST_F(PrefabContentTest, BadFilesAreRefusedWithALoggedError) {
  std::vector<uint8_t> vecNotPrefab = fullPrefab(10).image();
  // Inverts the first byte of the magic number, so the file fails before its version or groups
  // matter.
  vecNotPrefab[0] ^= 0xFF;
  // A group that claims more bits than the file holds, a count beyond the entries, a cut file.
  std::vector<uint8_t> vecCut = fullPrefab(10).image();
  // The last nine bytes are the voxel word (4), the text "tree" (4) and its length byte (1), so
  // the cut reaches into the kinematic entry and not just the last group.
  vecCut.resize(vecCut.size() - 9);
  PrefabWriter lying(10);
  // One whole entry under a count of 1000, so the reader runs out of data while it looks for the
  // second.
  lying.group(1, 1000, [](PrefabWriter& p) {
    p.text32("x");
    p.transform({0.0f, 0.0f, 0.0f});
    p.tags({});
    p.u32(0);
  });
  PrefabWriter longText(10);
  // The text claims 2147483647 characters, and the file ends right after that length.
  longText.group(1, 1, [](PrefabWriter& p) { p.u32(0x7FFFFFFF); });
  struct Case {
    const char* szName;
    std::vector<uint8_t> vecBytes;
    uint32_t uFilter;
    const char* szLogged;
  };
  // The second case uses filter 0 so that the blueprints are passed over by their recorded size,
  // which is 100000 bits too large; the others ask for all groups.
  const Case cases[] = {
      {"not a prefab", vecNotPrefab, 0xFF, "Invalid prefab file $GAME_DATA/Prefabs/bad0.prefab"},
      {"skipped group past the end", fullPrefab(10).image(0, 100000), 0, "Malformed prefab file"},
      {"cut short", vecCut, 0xFF, "Malformed prefab file"},
      {"count beyond the entries", lying.image(), 0xFF, "Malformed prefab file"},
      {"text longer than the file", longText.image(), 0xFF, "Malformed prefab file"},
      {"empty file", {}, 0xFF, "Invalid prefab file"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Clears the log so that a message from an earlier case can't satisfy this one.
    m_log.clear();
    // Numbers the files so that the first case can expect its own path, bad0.prefab, in the
    // message.
    const std::string sPath = write(c.vecBytes, "bad" + std::to_string(i++) + ".prefab");
    EXPECT_EQ(counts(sPath, std::to_string(c.uFilter)), "none");
    EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
  }
}

TEST_F(PrefabContentTest, ScriptErrors) {
  const std::string sPath = write(fullPrefab(10).image());
  struct Case {
    std::string sCall;
    const char* szMessage;
  };
  const Case cases[] = {
      {"bv.terrainTile.getContentFromPrefab()", "Expected at least 1 arguments (got 0)"},
      {"bv.terrainTile.getContentFromPrefab('" + sPath + "', 1, 2)", "Expected at most 2 arguments (got 3)"},
      {"bv.terrainTile.getContentFromPrefab('" + sPath + "', 'x')", "integer expected, got string"},
      {"bv.terrainTile.getContentFromPrefab('$GAME_DATA/../x.prefab')",
       "is not located in a valid directory"},
      {"bv.terrainTile.getContentFromPrefab('$GAME_DATA/Prefabs/none.prefab')", "Failed to read file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sCall);
    // Looks for a part of the message only, since some messages also contain a path. The second
    // eval runs only when the check fails, to print what came instead.
    EXPECT_NE(eval(c.sCall).find(c.szMessage), std::string::npos) << eval(c.sCall);
  }
}

} // namespace

} // namespace prefab_content_test
