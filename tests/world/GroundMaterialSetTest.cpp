// Ground material sets: which paths and files are accepted, the size rules of compressed layers,
// the three materials with their maps, and the content hash; plus the wildcard test they use.
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/TerrainGroundMaterialSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace ground_material_set_test {

namespace {

// Each case runs the same function on its own text and pattern, so a new rule needs just a new
// row.
TEST(Wildcard, PiecesMatchInOrderWithNeitherEndAnchored) {
  struct Case {
    const char* szText;
    const char* szPattern;
    bool bMatch;
  };
  // The first row matches because "$", "/" and ".json" are found one after the other, with "a"
  // before and "x" after them ignored. "x.json/$" holds the same pieces in the wrong order. A
  // piece uses up the text it matches, so "a*a" needs two letters: "aa" passes and "a" does not.
  const Case arrCases[] = {
      {"a$b/c.jsonx", "$*/*.json", true},
      {"$GAME_DATA/ground.json", "$*/*.json", true},
      {"ground.json", "$*/*.json", false},
      {"$GAME_DATA/ground.txt", "$*/*.json", false},
      {"x.json/$", "$*/*.json", false},
      {"anything", "", true},
      {"anything", "*", true},
      {"abc", "a**c", true},
      {"abc", "c*a", false},
      {"aa", "a*a", true},
      {"a", "a*a", false},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(matchesWildcard(c.szText, c.szPattern), c.bMatch) << c.szText << " ~ " << c.szPattern;
}

// gtest builds a new fixture for each test, so files, directory keys and captured log lines start
// afresh.
class GroundMaterialSetTest : public ::testing::Test {
protected:
  // The body runs after the members are built, so m_dir already has a path to register.
  GroundMaterialSetTest() { DirectoryManager::addKey("$SURVIVAL_DATA", m_dir.str()); }
  // A set file of three materials whose maps are all given, with the given size members.
  std::string write(const std::string& sName, const std::string& sSize, const std::string& sTextures = "") {
    // sSize is pasted right before "textures", so it must be empty or end with a comma to keep the
    // JSON valid.
    const std::string sMaterials =
        sTextures.empty() ? R"([{"name": "Grass", "diffuse": "a", "asgMap": "b", "normalMap": "c"},
        {"name": "", "diffuse": "d", "asgMap": "e", "normalMap": "f"},
        {"name": "Rock", "diffuse": "g", "asgMap": "h", "normalMap": "i"}])"
                          : sTextures;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(m_dir / sName) << R"({"groundMaterials": {)" << sSize << R"("textures": )" << sMaterials
                                 << "}}";
    return "$SURVIVAL_DATA/" + sName;
  }
  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
};

TEST_F(GroundMaterialSetTest, AValidSetHoldsItsMaterialsInOrder) {
  TerrainGroundMaterialSet set;
  const std::string sPath = write("ok.json", R"("width": 1024, "height": 512, )");
  ASSERT_TRUE(set.loadFromJson(sPath));
  EXPECT_EQ(set.m_sPath, sPath);
  // The empty name keeps its place; were it dropped, "Rock" would move to index 1 and no longer
  // line up with maps "g", "h" and "i".
  EXPECT_EQ(set.m_vecNames, (std::vector<std::string>{"Grass", "", "Rock"}));
  EXPECT_EQ(set.m_diffuse, (TerrainTextureArray{"a", "d", "g"}));
  EXPECT_EQ(set.m_asgMap, (TerrainTextureArray{"b", "e", "h"}));
  EXPECT_EQ(set.m_normalMap, (TerrainTextureArray{"c", "f", "i"}));
  EXPECT_EQ(set.m_uWidth, 1024u);
  EXPECT_EQ(set.m_uHeight, 512u);
  EXPECT_NE(set.m_uHash, 0u);
  // The same path is never read again.
  EXPECT_FALSE(set.loadFromJson(sPath));
  // The hash follows the content: another size gives another hash, the same content the same one.
  TerrainGroundMaterialSet same, other;
  // File name and extension differ from ok.json while the content is equal, so the equal hashes
  // below show that the path is not part of the hash.
  ASSERT_TRUE(same.loadFromJson(write("same.materialset", R"("width": 1024, "height": 512, )")));
  ASSERT_TRUE(other.loadFromJson(write("other.json", R"("width": 512, "height": 512, )")));
  EXPECT_EQ(same.m_uHash, set.m_uHash);
  EXPECT_NE(other.m_uHash, set.m_uHash);
  // Absent sizes pass as 0 x 0.
  TerrainGroundMaterialSet unsized;
  EXPECT_TRUE(unsized.loadFromJson(write("unsized.json", "")));
}

TEST_F(GroundMaterialSetTest, BadPathsSizesAndMaterialsAreRefusedAndChangeNothing) {
  const std::string sGood = write("good.json", R"("width": 64, "height": 64, )");
  struct Case {
    const char* szName;
    // Owns its text, because write() returns a temporary that a plain pointer would outlive.
    std::string sPath;
    const char* szMessage;
  };
  const std::string sThree = R"({"diffuse": "a", "asgMap": "b", "normalMap": "c"})";
  // 1002 breaks both size rules and must report the multiple of 4. 1000 and 12 are multiples of 4,
  // so they reach the power of two rule, and 16384 is 2 to the 14th, so just the upper limit
  // refuses it. Map errors give the material's index from 0.
  const Case arrCases[] = {
      {"NoDataRoot", "ground.json", "Failed to load Ground Material Set (ground.json) is not a valid path"},
      {"WrongExtension", "$SURVIVAL_DATA/ground.txt", "is not a valid path"},
      {"NotMultipleOf4", write("w1002.json", R"("width": 1002, "height": 64, )"), "must be multiples of 4."},
      {"NotPowerOfTwo", write("w1000.json", R"("width": 1000, "height": 64, )"), "must be power of 2s."},
      {"HeightNotPowerOfTwo", write("h12.json", R"("width": 64, "height": 12, )"), "must be power of 2s."},
      {"TooBig", write("w16384.json", R"("width": 16384, "height": 64, )"), "is to big at 16384x64."},
      {"NoGroundMaterials", (std::ofstream(m_dir / "none.json") << "{}", "$SURVIVAL_DATA/none.json"),
       "json 'groundMaterials' was not valid"},
      {"TexturesNotArray", write("obj.json", "", "{}"), "'textures' was not valid"},
      {"TwoMaterials", write("two.json", "", "[" + sThree + "," + sThree + "]"),
       " Set has 2 textures needs to be 3"},
      {"FourMaterials",
       write("four.json", "", "[" + sThree + "," + sThree + "," + sThree + "," + sThree + "]"),
       " Set has 4 textures needs to be 3"},
      {"NormalMapIsANumber",
       write("num.json", "",
             "[" + sThree + "," + sThree + R"(, {"diffuse": "a", "asgMap": "b", "normalMap": 7}])"),
       ") normalMap path 2 is not valid"},
      {"MissingDiffuse",
       write("nodif.json", "", "[" + sThree + R"(, {"asgMap": "b", "normalMap": "c"}, )" + sThree + "]"),
       ") diffuse path 1 is not valid"},
      {"MaterialNotObject", write("str.json", "", "[\"x\", " + sThree + "," + sThree + "]"),
       ") diffuse path 0 is not valid"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // A set refuses a path it has already loaded, so loading sGood for every case takes a new set.
    TerrainGroundMaterialSet set;
    ASSERT_TRUE(set.loadFromJson(sGood));
    const uint32_t uHash = set.m_uHash;
    // Neighbouring cases expect the same text, so a message left from the case before could pass
    // for this one's.
    m_log.clear();
    EXPECT_FALSE(set.loadFromJson(c.sPath));
    EXPECT_TRUE(m_log.contains(c.szMessage)) << m_log.all();
    // The good set's path, hash and three diffuse maps must survive the refused load.
    EXPECT_EQ(set.m_sPath, sGood);
    EXPECT_EQ(set.m_uHash, uHash);
    EXPECT_EQ(set.m_diffuse.size(), 3u);
  }
}

} // namespace

} // namespace ground_material_set_test
