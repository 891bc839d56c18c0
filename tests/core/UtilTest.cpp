/*
 * Pins down the general helpers: file names, text, Base64, axis codes, key and curve sampling,
 * JSON loading, hashes, tracked allocation, buffers and data paths. Pure functions are run through
 * tables of input and expected output. Tests that need files write them into a TempDir, and those
 * that expect a report create a LogCapture before the call and search it afterwards. Two kinds of
 * state reach beyond a single call, the keys added to DirectoryManager and the content path
 * upgrader, so the tests that use them set them up themselves.
 */
#include "core/Util.h"
#include "core/Buffer.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "core/math/Vec3.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <xxhash.h>

#include <fstream>
#include <stdexcept>

namespace util_test {

namespace {

// Binary mode keeps the bytes as given, which the hash and byte order mark tests depend on. The
// stream closes when the function returns, so the text is on disk before the caller reads it.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << sText;
}

struct StemCase {
  const char* szPath;
  const char* szStem;
};

TEST(UtilFileNames, StemTable) {
  // The stem starts after the last slash or backslash and ends before the last dot. So "c.tar.gz"
  // keeps "c.tar", a dot in a folder name has no effect, and ".hidden" has nothing before its dot
  // and gives an empty stem.
  const StemCase cases[] = {
      {"a/b/c.tar.gz", "c.tar"}, {"a.b/c", "c"},      {"dir/", ""},        {"C:\\x\\y.json", "y"},
      {"plain", "plain"},        {"dir/.hidden", ""}, {"x/name.", "name"}, {"", ""},
  };
  for (const StemCase& c : cases)
    EXPECT_EQ(getFileStem(c.szPath), c.szStem) << c.szPath;
}

TEST(UtilText, TrimBlanksTable) {
  struct Case {
    const char* szIn;
    const char* szOut;
  };
  // Spaces, tabs and line ends are removed at both ends; blanks inside the text stay. Text of
  // blanks alone becomes empty.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"#include \"a\"", "#include \"a\""},
      {"  x y \r", "x y"},
      {"\tline\n", "line"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trimBlanks(c.szIn), c.szOut) << c.szIn;
}

TEST(UtilText, StripBomRemovesOnlyOneLeadingMark) {
  const std::string sBom = "\xEF\xBB\xBF";
  EXPECT_EQ(stripBom(sBom + "text"), "text");
  // A second mark belongs to the content and is kept. An incomplete mark of two bytes, as tested
  // below, is not touched either.
  EXPECT_EQ(stripBom(sBom + sBom + "x"), sBom + "x");
  EXPECT_EQ(stripBom("a" + sBom), "a" + sBom);
  EXPECT_EQ(stripBom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(stripBom(""), "");
}

TEST(UtilFileNames, ValidNameTable) {
  struct Case {
    // A std::string and not a char pointer, because one name contains a zero byte that would
    // otherwise cut it to "a".
    std::string sName;
    bool bValid;
  };
  // Separators, control characters, a blank at either end and a trailing dot make a name invalid.
  // The wildcard characters ? and * pass, so a valid name is not necessarily one that a given file
  // system accepts.
  const Case cases[] = {
      {"house", true},
      {"what?*", true},
      {" lead", false},
      {"trail ", false},
      {"abc.", false},
      {"", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {"a|b", false},
      {"a<b", false},
      {"a\"b", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"v1.2", true},
      // "." and ".." name folders; ".." would climb out of the target folder.
      {".", false},
      {"..", false},
      {".hidden", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isValidFileName(c.sName), c.bValid) << "'" << c.sName << "'";
}

TEST(UtilBase64, EncodeDecodeTable) {
  struct Case {
    std::string sBytes;
    std::string sText;
  };
  // The encoder writes no padding. One byte needs two characters: "A" is 01000001, split into
  // 010000 and 01 filled up with four zero bits, and both are 16, the letter Q.
  const Case cases[] = {
      {"", ""},
      {"A", "QQ"},
      {"AB", "QUI"},
      {"ABC", "QUJD"},
      {std::string("\xff\x00\x10", 3), "/wAQ"},
      {"hello world", "aGVsbG8gd29ybGQ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Util::encodeBase64(c.sBytes), c.sText);
    EXPECT_EQ(Util::decodeBase64(c.sText), c.sBytes);
  }
}

TEST(UtilBase64, PaddingDecodesAsZeroBitsAndForeignCharactersThrow) {
  // Each = counts as six zero bits instead of ending the text. The four characters therefore give
  // three full bytes, and padded input returns extra zero bytes at the end.
  EXPECT_EQ(Util::decodeBase64("QQ=="), std::string("A\0\0", 3));
  EXPECT_THROW(Util::decodeBase64("QQ*Q"), std::invalid_argument);
  EXPECT_THROW(Util::decodeBase64("QQ Q"), std::invalid_argument);
}

TEST(UtilBase64, RoundTripOfEveryByteValue) {
  std::string sBytes;
  for (int i = 0; i < 256; ++i)
    sBytes.push_back(static_cast<char>(i));
  // Lengths grow in steps of 37, so dividing by three leaves 0, 1 and 2 in turn and the full group
  // as well as both short endings are covered.
  for (size_t uLength = 0; uLength <= sBytes.size(); uLength += 37)
    EXPECT_EQ(Util::decodeBase64(Util::encodeBase64(sBytes.substr(0, uLength))), sBytes.substr(0, uLength));
}

TEST(UtilAxes, CodesRoundTripAndInvalidInputAsserts) {
  LogCapture log;
  // Codes 1, 2 and 3 stand for X, Y and Z, and the sign gives the direction.
  const int8_t codes[] = {1, 2, 3, -1, -2, -3};
  for (int8_t iCode : codes)
    EXPECT_EQ(Vec3i::toAxis(Vec3i::fromAxis(iCode, {})), iCode);
  // Stored in an unsigned byte, -3 becomes 256 - 3 = 253. Code that keeps axes in such bytes has
  // to convert back to a signed value.
  EXPECT_EQ(static_cast<uint8_t>(Vec3i::toAxis({0, 0, -1})), 253);
  EXPECT_EQ(log.errorCount(), 0u);

  // For an invalid code the second argument is handed back, along with the report.
  EXPECT_EQ(Vec3i::fromAxis(0, {7, 8, 9}), Vec3i(7, 8, 9));
  EXPECT_TRUE(log.contains("Invalid fromAxis value"));
  // Zero means no axis. Two non-zero components or a length other than 1 are both refused, and
  // each adds a report.
  EXPECT_EQ(Vec3i::toAxis({1, 1, 0}), 0);
  EXPECT_EQ(Vec3i::toAxis({0, 2, 0}), 0);
  EXPECT_EQ(log.count("Not an axis"), 2u);
}

TEST(UtilKeys, SegmentSearch) {
  const float keys[] = {0.0f, 1.0f, 2.0f, 4.0f};
  struct Case {
    float fX;
    int32_t iIndex;
    float fT;
  };
  // The index names the key at the start of the segment and fT the fraction within it: 3.0 lies
  // between keys 2.0 and 4.0, so index 2 and (3 - 2) / (4 - 2) = 0.5. Anything outside the keys,
  // even before the first, gives the last index with fraction 0.
  const Case cases[] = {
      {0.0f, 0, 0.0f}, {0.5f, 0, 0.5f}, {1.0f, 1, 0.0f},  {3.0f, 2, 0.5f},
      {4.0f, 3, 0.0f}, {9.0f, 3, 0.0f}, {-1.0f, 3, 0.0f},
  };
  for (const Case& c : cases) {
    // Starts at -1, a value no row expects, so a call that leaves fT unwritten is noticed.
    float fT = -1.0f;
    EXPECT_EQ(findKeySegment(keys, 4, c.fX, fT), c.iIndex) << c.fX;
    EXPECT_FLOAT_EQ(fT, c.fT) << c.fX;
  }
  float fT = -1.0f;
  EXPECT_EQ(findKeySegment(keys, 1, 0.5f, fT), 0);
  LogCapture log;
  // Without a key array the count alone still decides the result, the last index 3 - 1 = 2.
  EXPECT_EQ(findKeySegment(nullptr, 3, 0.5f, fT), 2);
  EXPECT_TRUE(log.contains("vecKeys != nullptr"));
}

TEST(UtilKeys, ChannelSampling) {
  AnimationChannel channel;
  channel.m_position.m_vecTimes = {0.0f, 2.0f};
  channel.m_position.m_vecValues = {Vec3(0.0f), Vec3(2.0f, 4.0f, 6.0f)};
  // The scale track has no keys, so sampling returns its constant at whatever time is asked.
  channel.m_scale.m_constant = Vec3(3.0f);
  channel.m_rotation.m_vecTimes = {0.0f, 1.0f};
  channel.m_rotation.m_vecValues = {Quat(1, 0, 0, 0), Quat(0, 0, 0, 1)}; // 180 degrees about Z

  EXPECT_EQ(channel.samplePosition(1.0f), Vec3(1.0f, 2.0f, 3.0f));
  // Before the first key and at or after the last, the last key's value.
  EXPECT_EQ(channel.samplePosition(-1.0f), Vec3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(channel.samplePosition(2.0f), Vec3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(channel.sampleScale(0.3f), Vec3(3.0f));
  // Half of a 180 degree turn is 90 degrees. The two keys have a dot product of 0, so neither way
  // round is shorter, and the test compares the angle without the axis.
  const Quat half = channel.sampleRotation(0.5f);
  EXPECT_NEAR(glm::angle(half), glm::radians(90.0f), 1e-4f);
}

TEST(UtilCurves, BezierPointsBlendLinearlyOverTheWholeListOrARange) {
  const std::vector<Vec3> quad = {Vec3(0, 0, 0), Vec3(1, 2, 0), Vec3(2, 0, 4), Vec3(8, 8, 8)};
  struct Case {
    std::vector<Vec3> vecPoints;
    float fT;
    Vec3 expected;
  } cases[] = {
      {{Vec3(1, 2, 3)}, 0.7f, Vec3(1, 2, 3)},
      {{Vec3(0, 0, 0), Vec3(4, -8, 2)}, 0.0f, Vec3(0, 0, 0)},
      {{Vec3(0, 0, 0), Vec3(4, -8, 2)}, 0.25f, Vec3(1, -2, 0.5f)},
      {{Vec3(0, 0, 0), Vec3(4, -8, 2)}, 1.0f, Vec3(4, -8, 2)},
      // 0.25 p0 + 0.5 p1 + 0.25 p2
      {{Vec3(0, 0, 0), Vec3(1, 2, 0), Vec3(2, 0, 4)}, 0.5f, Vec3(1, 1, 1)},
      // (1-t)^3 p0 + 3 (1-t)^2 t p1 + 3 (1-t) t^2 p2 + t^3 p3 at t = 0.5
      {quad, 0.5f,
       Vec3(0.125f * 0 + 0.375f * 1 + 0.375f * 2 + 0.125f * 8, 0.375f * 2 + 0.125f * 8,
            0.375f * 4 + 0.125f * 8)},
  };
  for (const Case& c : cases) {
    // For the cubic row the weights 0.125, 0.375, 0.375 and 0.125 give x = 0.375 + 0.75 + 1 =
    // 2.125, y = 1.75 and z = 2.5.
    const Vec3 value = bezierPoint(c.vecPoints, c.fT);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(value[i], c.expected[i], 1e-5f) << c.vecPoints.size() << " points at " << c.fT;
  }
  // A range is the curve of its own control points only.
  EXPECT_EQ(bezierPointRange(quad, 0.5f, 1, 2), Vec3(1.5f, 1, 2));
  EXPECT_EQ(bezierPointRange(quad, 0.3f, 2, 2), quad[2]);
  EXPECT_EQ(bezierPointRange(quad, 0.5f, 0, 3), bezierPoint(quad, 0.5f));

  LogCapture log;
  EXPECT_EQ(bezierPoint({}, 0.5f), Vec3(0.0f));
  EXPECT_TRUE(log.contains("!vecPoints.empty()"));
  // A last index past the end and a first index after the last are refused under the same
  // assertion text, hence the count of two. The zero vector returned is also a possible curve
  // point, so the log is what tells them apart.
  EXPECT_EQ(bezierPointRange(quad, 0.5f, 2, 4), Vec3(0.0f));
  EXPECT_EQ(bezierPointRange(quad, 0.5f, 2, 1), Vec3(0.0f));
  EXPECT_EQ(log.count("uLast < vecPoints.size()"), 2u);
}

TEST(UtilCurves, BezierRotationsTurnAlongTheShorterWay) {
  auto aboutY = [](float fDegrees) { return glm::angleAxis(glm::radians(fDegrees), Vec3(0, 1, 0)); };
  // Compares components and signs, so a result of opposite sign fails even though it is the same
  // rotation.
  auto expectQuat = [](const Quat& value, const Quat& expected, const char* pszWhat) {
    EXPECT_NEAR(value.x, expected.x, 1e-5f) << pszWhat;
    EXPECT_NEAR(value.y, expected.y, 1e-5f) << pszWhat;
    EXPECT_NEAR(value.z, expected.z, 1e-5f) << pszWhat;
    EXPECT_NEAR(value.w, expected.w, 1e-5f) << pszWhat;
  };
  expectQuat(bezierRotation({aboutY(30)}, 0.8f), aboutY(30), "one rotation");
  expectQuat(bezierRotation({aboutY(0), aboutY(90)}, 0.0f), aboutY(0), "t = 0");
  expectQuat(bezierRotation({aboutY(0), aboutY(90)}, 0.5f), aboutY(45), "half way");
  expectQuat(bezierRotation({aboutY(0), aboutY(90)}, 1.0f), aboutY(90), "t = 1");
  // 350 degrees is written with a negative dot product to 0: the blend goes the 10 degrees back,
  // not 350 forward.
  const Quat back = aboutY(350);
  // Checks the premise of the next line: w of the 350 degree rotation is cos(175) = -0.996, so the
  // dot product with the identity is negative.
  ASSERT_LT(glm::dot(aboutY(0), back), 0.0f);
  expectQuat(bezierRotation({aboutY(0), back}, 0.5f), aboutY(-5), "shorter way");
  // Three rotations: the two halves blended once more.
  expectQuat(bezierRotation({aboutY(0), aboutY(60), aboutY(120)}, 0.5f), aboutY(60), "three rotations");
  const std::vector<Quat> vecThree = {aboutY(0), aboutY(40), aboutY(100)};
  // Entries 1 and 2 are 40 and 100 degrees, and halfway between them is 70.
  expectQuat(bezierRotationRange(vecThree, 0.5f, 1, 2), aboutY(70), "range of two");
  expectQuat(bezierRotationRange(vecThree, 0.5f, 0, 0), aboutY(0), "range of one");

  // Nearly equal rotations blend component-wise, not normalised (their angle would divide by 0).
  const Quat a(1.0f, 0.0f, 0.0f, 0.0f);
  const Quat b(1.0f, 0.001f, 0.0f, 0.0f);
  // Confirms that the pair is close enough to reach the component-wise blend. The middle is then
  // the plain average, 0.001 / 2 = 0.0005 in x.
  ASSERT_GT(glm::dot(a, b), 0.9999999f);
  const Quat near = bezierRotation({a, b}, 0.5f);
  EXPECT_FLOAT_EQ(near.w, 1.0f);
  EXPECT_FLOAT_EQ(near.x, 0.0005f);
  EXPECT_EQ(near.y, 0.0f);

  LogCapture log;
  const Quat identity = bezierRotation({}, 0.5f);
  EXPECT_EQ(identity, Quat(1.0f, 0.0f, 0.0f, 0.0f)); // x, y, z 0 and w 1
  EXPECT_TRUE(log.contains("!vecRotations.empty()"));
  // With three rotations the highest index is 2, so a last index of 3 is refused and the identity
  // comes back.
  EXPECT_EQ(bezierRotationRange(vecThree, 0.5f, 0, 3), identity);
  EXPECT_TRUE(log.contains("uLast < vecRotations.size()"));
}

TEST(UtilJson, LoadErrorsAreReportedWithThePath) {
  TempDir dir;
  LogCapture log;
  Json::Value root;
  const std::string sMissing = (dir / "missing.json").string();
  EXPECT_FALSE(loadJsonFile(sMissing, root));
  // The missing file has its own wording, so a log reader can tell it from a file that exists but
  // does not parse.
  EXPECT_TRUE(log.contains("Failed to parse '" + sMissing + "'. File not found!"));

  const std::string sBad = (dir / "bad.json").string();
  writeFile(sBad, "{ \"a\": ");
  EXPECT_FALSE(loadJsonFile(sBad, root));
  // The parser's own text follows on a new line after the path and gives the line number of the
  // error.
  EXPECT_TRUE(log.contains("Failed to parse '" + sBad + "':\n* Line 1"));

  const std::string sGood = (dir / "good.json").string();
  // The file starts with a UTF-8 byte order mark, which must be skipped before parsing.
  writeFile(sGood, "\xEF\xBB\xBF{\"a\": 5}");
  ASSERT_TRUE(loadJsonFile(sGood, root));
  EXPECT_EQ(root["a"].asInt(), 5);
}

// Content files name paths of their own choosing: a folder (or anything that is not a plain file)
// reads as no text instead of throwing out of the reader.
TEST(UtilFiles, AFolderReadsAsNoTextAndLoadsAsAMissingFile) {
  TempDir dir;
  LogCapture log;
  std::filesystem::create_directories(dir / "folder.json");
  // A non-empty start value shows that the reader returned an empty text and did not leave by an
  // exception before the assignment.
  std::string sText = "unchanged";
  EXPECT_NO_THROW(sText = readFileToString((dir / "folder.json").string()));
  EXPECT_EQ(sText, "");
  Json::Value root;
  EXPECT_FALSE(loadJsonFile((dir / "folder.json").string(), root));
  EXPECT_TRUE(log.contains("File not found!"));
  writeFile(dir / "file.json", "{}");
  EXPECT_EQ(readFileToString((dir / "file.json").string()), "{}");
}

// The JSON library throws for nesting past its depth limit instead of reporting it; outside text
// must come back as an ordinary parse failure, logged with the file it came from.
TEST(UtilJson, NestingPastTheReaderLimitIsAParseError) {
  // Three shapes of deep input: brackets that are not closed, the same brackets closed, and
  // nesting below an object member. The second is balanced, so it is the depth that makes it fail.
  const std::string sOpenOnly(10000, '[');
  const std::string sBalanced = std::string(10000, '[') + std::string(10000, ']');
  const std::string sInObject = "{\"a\": " + std::string(5000, '[') + "1" + std::string(5000, ']') + "}";
  for (const std::string* pText : {&sOpenOnly, &sBalanced, &sInObject}) {
    // Just the first twelve characters go into the trace, since the texts are up to 20000
    // characters long.
    SCOPED_TRACE(pText->substr(0, 12));
    Json::Value root;
    std::string sErrors;
    // Starts as true, so the false checked below has to come from the call.
    bool bOk = true;
    EXPECT_NO_THROW(bOk = parseJsonText(*pText, root, sErrors));
    EXPECT_FALSE(bOk);
    EXPECT_FALSE(sErrors.empty());

    TempDir dir;
    LogCapture log;
    const std::string sPath = (dir / "deep.json").string();
    writeFile(sPath, *pText);
    EXPECT_NO_THROW(bOk = loadJsonFile(sPath, root));
    EXPECT_FALSE(bOk);
    EXPECT_TRUE(log.contains("Failed to parse '" + sPath + "':\n"));
    // One failure must produce one error, not a report from the parser and another from the
    // loader.
    EXPECT_EQ(log.errorCount(), 1u);

    // Text behind the ?JB: prefix is parsed directly. There is no file to name, so the message
    // goes without a path.
    EXPECT_NO_THROW(bOk = loadJsonFromPathOrText("?JB:" + *pText, root));
    EXPECT_FALSE(bOk);
    EXPECT_TRUE(log.contains("Failed to parse:\n"));
  }
  // Ordinary nesting still parses.
  Json::Value root;
  std::string sErrors;
  ASSERT_TRUE(parseJsonText(std::string(100, '[') + std::string(100, ']'), root, sErrors)) << sErrors;
  EXPECT_TRUE(root.isArray());
}

TEST(UtilJson, StrictReaderRefusesDeepNestingAndSkipsTheByteOrderMark) {
  // The limit is passed per call: with 256, nesting of 300 is refused and nesting of 200 is
  // accepted.
  struct Case {
    std::string sText;
    int iStackLimit;
    bool bParses;
  };
  const Case cases[] = {
      {std::string(10000, '[') + std::string(10000, ']'), 1000, false},
      {std::string(300, '[') + std::string(300, ']'), 256, false},
      {std::string(200, '[') + std::string(200, ']'), 256, true},
      {"\xEF\xBB\xBF{\"a\": 1}", 1000, true},
      {"{\"a\": // comment\n 1}", 1000, true},
      {"{\"a\": ", 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sText.substr(0, 12));
    Json::Value root;
    std::string sErrors;
    // Starts as the opposite of the expected result, so a call that throws cannot pass by chance.
    bool bOk = !c.bParses;
    EXPECT_NO_THROW(bOk = parseJsonBytes(c.sText, root, sErrors, c.iStackLimit));
    EXPECT_EQ(bOk, c.bParses);
    // An error text is present exactly when parsing fails, so callers may rely on either signal.
    EXPECT_EQ(sErrors.empty(), c.bParses);
  }
}

TEST(UtilJson, InlineTextNeverTouchesTheFileSystem) {
  LogCapture log;
  // The root holds a number beforehand, which shows that a successful load replaces the old value.
  Json::Value root(5);
  ASSERT_TRUE(loadJsonFromPathOrText("?JB:{}", root));
  EXPECT_TRUE(root.isObject());
  EXPECT_TRUE(root.empty());
  EXPECT_FALSE(loadJsonFromPathOrText("?JB:{", root));
  EXPECT_TRUE(log.contains("Failed to parse:\n"));
  EXPECT_FALSE(log.contains("File not found"));
}

TEST(UtilJson, ClampedIntegers) {
  // Fractions are cut towards zero in both directions, so -3.9 gives -3 and not -4.
  EXPECT_EQ(jsonAsIntClamped(Json::Value(1920.7)), 1920);
  EXPECT_EQ(jsonAsIntClamped(Json::Value(-3.9)), -3);
  EXPECT_EQ(jsonAsIntClamped(Json::Value(1e12)), 2147483647);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int and could
  // not simply be negated as one.
  EXPECT_EQ(jsonAsIntClamped(Json::Value(-1e12)), -2147483647 - 1);
  EXPECT_EQ(jsonAsIntClamped(Json::Value(Json::UInt64(1) << 40)), 2147483647);
  // Text is not converted even when it spells a number; the second argument is returned. A boolean
  // does count as a number.
  EXPECT_EQ(jsonAsIntClamped(Json::Value("12"), 4), 4);
  EXPECT_EQ(jsonAsIntClamped(Json::Value(true)), 1);
}

TEST(UtilHashes, KnownValuesAndBlockBoundaries) {
  TempDir dir;
  const std::string sPath = (dir / "check.txt").string();
  writeFile(sPath, "123456789");
  uint32_t uCrc = 0;
  ASSERT_TRUE(crc32File(sPath, uCrc));
  EXPECT_EQ(uCrc, 0xCBF43926u);

  uint32_t uHash = 0;
  ASSERT_TRUE(Util::hashFile(sPath, uHash));
  const uint64_t uContent = XXH3_64bits("123456789", 9);
  // hashFile works in two steps: a 64-bit XXH3 over the content, then a 32-bit XXH32 with seed 0
  // over the eight bytes of that result. The byte order in memory therefore affects the value.
  EXPECT_EQ(uHash, XXH32(&uContent, 8, 0)); // the test runs little-endian

  // A size of exactly one block hashes a final empty block too.
  const std::string sBlock(131072, 'x');
  const std::string sBlockPath = (dir / "block.bin").string();
  writeFile(sBlockPath, sBlock);
  // The variable is both input and output: the 7 is the seed, and the call replaces it with the
  // hash.
  uint32_t uChained = 7;
  ASSERT_TRUE(xxh32File(sBlockPath, uChained));
  // Each block's hash is the seed for the next block. The file fills its 131072 byte block
  // exactly, so an empty block follows, and leaving it out would change the hash.
  EXPECT_EQ(uChained, XXH32("", 0, XXH32(sBlock.data(), sBlock.size(), 7)));
}

TEST(UtilHashes, LargeFilesHashLikeSmallOnes) {
  TempDir dir;
  // Five MiB is 40 blocks of the size used above, yet the result must equal hashing the data in
  // one piece.
  std::string sData(5u * 1024u * 1024u, '\0');
  for (size_t i = 0; i < sData.size(); ++i)
    sData[i] = static_cast<char>(i * 2654435761u >> 13);
  const std::string sPath = (dir / "large.bin").string();
  writeFile(sPath, sData);
  uint32_t uHash = 0;
  ASSERT_TRUE(Util::hashFile(sPath, uHash));
  const uint64_t uContent = XXH3_64bits(sData.data(), sData.size());
  EXPECT_EQ(uHash, XXH32(&uContent, 8, 0));

  writeFile(dir / "empty.bin", "");
  // An empty file is valid input for hashFile and has a hash of its own. hashDirectory treats such
  // a file differently, as tested further down.
  ASSERT_TRUE(Util::hashFile((dir / "empty.bin").string(), uHash));
  const uint64_t uEmpty = XXH3_64bits("", 0);
  EXPECT_EQ(uHash, XXH32(&uEmpty, 8, 0));
}

TEST(UtilHashes, MissingFilesFailWithOneMessagePerPath) {
  TempDir dir;
  LogCapture log;
  const std::string sPath = (dir / "nope.bin").string();
  uint32_t uValue = 0;
  EXPECT_FALSE(crc32File(sPath, uValue));
  EXPECT_FALSE(xxh32File(sPath, uValue));
  // crc32File and xxh32File each report the path, although it is the same one.
  EXPECT_EQ(log.count("Failed to open file: '" + sPath + "'"), 2u);
  EXPECT_FALSE(Util::hashFile(sPath, uValue));
  EXPECT_FALSE(Util::hashFile(sPath, uValue));
  // Two more calls add just one message: hashFile reports a given path the first time and then
  // fails silently.
  EXPECT_EQ(log.count("Failed to open file: '" + sPath + "'"), 3u);
}

TEST(UtilHashes, DirectoryHashSkipsDotFoldersAndIsOrderIndependent) {
  TempDir dir;
  LogCapture log;
  // The files are created out of alphabetical order, so a hash that followed creation order could
  // differ from the expected one.
  writeFile(dir / "root" / "b.txt", "bee");
  writeFile(dir / "root" / "a.txt", "ay");
  writeFile(dir / "root" / "sub" / "c.txt", "sea");
  writeFile(dir / "root" / ".git" / "ignored.txt", "ignored");

  std::vector<std::string> vecFiles;
  collectFiles((dir / "root").string(), vecFiles);
  // The file inside .git is left out, so three of the four files remain.
  EXPECT_EQ(vecFiles.size(), 3u);

  uint32_t uCrc = 0;
  ASSERT_TRUE(hashDirectory((dir / "root").string(), uCrc));
  // Sorted by path: a.txt, b.txt, sub/c.txt.
  EXPECT_EQ(uCrc, crc32Update(crc32Update(crc32Update(0, "ay", 2), "bee", 3), "sea", 3));
  EXPECT_TRUE(log.contains("Found files: 3"));

  writeFile(dir / "root" / "empty.txt", "");
  uCrc = 0;
  // A single empty file makes the whole directory hash fail, and it is logged as a failed read.
  EXPECT_FALSE(hashDirectory((dir / "root").string(), uCrc));
  EXPECT_TRUE(log.contains("Failed to read file "));
}

TEST(UtilAllocation, IntArraysGrowKeepTheirValuesAndReleaseAtZero) {
  int32_t* pValues = reallocTrackedInts(__FILE__, __LINE__, nullptr, 2);
  ASSERT_NE(pValues, nullptr);
  pValues[0] = 11;
  pValues[1] = 22;
  // Growing may move the block, so the returned pointer must replace the old one. The first two
  // values are copied along, while the test makes no claim about the new elements.
  pValues = reallocTrackedInts(__FILE__, __LINE__, pValues, 1000);
  ASSERT_NE(pValues, nullptr);
  EXPECT_EQ(pValues[0], 11);
  EXPECT_EQ(pValues[1], 22);
  LogCapture log;
  // A count of zero frees the block and returns null, so the old pointer must not be used
  // afterwards.
  EXPECT_EQ(reallocTrackedInts(__FILE__, __LINE__, pValues, 0), nullptr);
  EXPECT_EQ(log.errorCount(), 0u);
}

TEST(UtilDataPaths, FilesAndFoldersAreNamedByDataPaths) {
  TempDir dir;
  LogCapture log;
  DirectoryManager directories;
  // Maps the key to the temporary folder. From here on the loaders below take paths that start
  // with the key in place of real ones.
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", dir.str()));
  writeFile(dir / "Gui" / "list.json", "{\"n\": 3}");
  writeFile(dir / "Gui" / "sub" / "b.txt", "bee");

  Json::Value root;
  ASSERT_TRUE(loadJsonFile("$GAME_DATA/Gui/list.json", root));
  EXPECT_EQ(root["n"].asInt(), 3);
  EXPECT_EQ(readFileToString("$GAME_DATA/Gui/sub/b.txt"), "bee");

  std::vector<std::string> vecFiles;
  collectFiles("$GAME_DATA/Gui", vecFiles);
  EXPECT_EQ(vecFiles.size(), 2u);
  uint32_t uCrc = 0;
  // The hash tests above run without a FileCache of their own, while this one keeps one alive
  // during the calls; hashing must succeed either way.
  FileCache cache;
  EXPECT_TRUE(hashDirectory("$GAME_DATA/Gui", uCrc));
  uint32_t uHash = 0;
  EXPECT_TRUE(Util::hashFile("$GAME_DATA/Gui/sub/b.txt", uHash));
  EXPECT_EQ(log.errorCount(), 0u);
}

TEST(UtilBuffer, CopiesOwnTheirBytes) {
  Buffer a("abcd", 4);
  Buffer b(a);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_NE(a.data(), b.data());
  // Writing to the copy and then reading the original shows that the two do not share a block.
  b.data()[0] = 'z';
  EXPECT_EQ(a.data()[0], 'a');

  LogCapture log;
  Buffer c;
  c = a;
  EXPECT_EQ(log.errorCount(), 0u);
  c = b; // the target already holds a block
  // Assigning over a filled buffer is reported, but the copy is still made, as the next check
  // shows. Assigning to an empty buffer is silent.
  EXPECT_TRUE(log.contains("m_pData == nullptr"));
  EXPECT_EQ(c.data()[0], 'z');

  Buffer d(std::move(c));
  // Moving hands the block over and leaves the source with a null pointer, so its bytes must not
  // be read any more.
  EXPECT_EQ(c.data(), nullptr);
  EXPECT_EQ(d.size(), 4u);
}

TEST(UtilDefinitionReading, NameHashUnsignedNumbersAndRunningHashes) {
  static_assert(hashName("") == 0);
  static_assert(hashName("a") == 97);
  // Each step multiplies the hash by 101 and adds the next character: 97 * 101 + 98 = 9895. The
  // static_assert lines also require hashName to work at compile time.
  static_assert(hashName("ab") == 97 * 101 + 98);
  // The byte is added as a signed value, so -1 wraps around to the largest 64-bit number. Reading
  // it as 255 would give a different hash.
  EXPECT_EQ(hashName("\xFF"), uint64_t(-1)) << "a byte 0xFF counts as -1";
  EXPECT_EQ(hashName(std::string_view("ab\0c", 4)), hashName("ab")) << "the text ends at a zero byte";

  // Negative numbers, numbers above 32 bits and text all give 4294967295. That is also a valid
  // input, so the result alone does not show whether the value was usable. A double without a
  // fraction, such as 12.0, is accepted.
  const struct {
    Json::Value value;
    uint32_t uExpected;
  } arrNumbers[] = {{Json::Value(7), 7u},
                    {Json::Value(Json::UInt64(4294967295ull)), 4294967295u},
                    {Json::Value(Json::UInt64(4294967296ull)), 4294967295u},
                    {Json::Value(-1), 4294967295u},
                    {Json::Value("7"), 4294967295u},
                    {Json::Value(12.0), 12u}};
  for (const auto& row : arrNumbers)
    EXPECT_EQ(jsonToUInt32(row.value), row.uExpected) << row.value.toStyledString();

  // Empty text returns the running hash unchanged instead of hashing zero bytes, so an absent text
  // leaves no trace in the result.
  EXPECT_EQ(hashTextInto("", 1234u), 1234u);
  EXPECT_EQ(hashTextInto("abc", 1234u), XXH3_64bits_withSeed("abc", 3, 1234u));
  EXPECT_NE(hashTextInto("abc", 1u), hashTextInto("abc", 2u));
}

TEST(UtilDefinitionReading, AbsoluteKeyPathsStepBackOutOfSubFolders) {
  TempDir dir;
  LogCapture log;
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", dir.str()));
  writeFile(dir / "Effects" / "fire.json", "{}");
  // The result keeps the key at the front and does not turn into a path on disk.
  EXPECT_EQ(toAbsoluteKeyPath("$GAME_DATA/Effects/Sub/../fire.json"), "$GAME_DATA/Effects/fire.json");
  EXPECT_EQ(toAbsoluteKeyPath("$GAME_DATA/./Effects/fire.json"), "$GAME_DATA/Effects/fire.json");
}

TEST(UtilText, SplitWildcardPatternKeepsEmptyPiecesBetweenStars) {
  const struct {
    const char* szPattern;
    std::vector<std::string> vecPieces;
  } arrCases[] = {
      {"a*b", {"a", "b"}}, {"a**b", {"a", "", "b"}}, {"*a", {"", "a"}}, {"a*", {"a"}}, {"*", {""}}, {"", {}},
      {"abc", {"abc"}}};
  for (const auto& c : arrCases) {
    // The vector already has an entry, which shows that the pieces are appended and the caller's
    // content is kept.
    std::vector<std::string> vecOut{"kept"};
    splitWildcardPattern(c.szPattern, vecOut);
    std::vector<std::string> vecExpected{"kept"};
    vecExpected.insert(vecExpected.end(), c.vecPieces.begin(), c.vecPieces.end());
    // A star at the end adds no empty piece, so "a*" and "a" both split into a single "a". Callers
    // who care about that star must look at the pattern itself.
    EXPECT_EQ(vecOut, vecExpected) << c.szPattern;
  }
}

} // namespace

// A content's own paths take its key; its paths into the game's data take their current names
// through the upgrader (a moved file's new name), left alone while none is set or for a nil uuid.
TEST(UtilContentPaths, OwnPathsTakeTheKeyAndDataPathsTheirCurrentNames) {
  // The text of this id becomes part of the key that the content's own paths receive.
  const Uuid content = Uuid::fromString("0e000000-0000-4000-8000-000000000001");
  Json::Value doc;
  doc["mesh"] = "$CONTENT_DATA/Mesh/wheel.obj";
  doc["list"].append("$MOD_DATA/a.png");
  doc["list"].append("$GAME_DATA/Textures/old.tga");
  doc["list"].append("Textures/relative.tga");
  doc["list"].append(7);
  // The same old path is used as a member name with a different value, to show that names are
  // skipped while values are visited.
  doc["names"]["$GAME_DATA/Textures/old.tga"] = "$GAME_DATA/Textures/kept.tga";
  Json::Value plain = doc;
  resolveContentPathsInJson(plain, content);
  EXPECT_EQ(plain["list"][1].asString(), "$GAME_DATA/Textures/old.tga") << "no upgrader: as it was";
  // Returns unknown paths as they came, since it may be asked about a path that has not moved.
  setContentPathUpgrader([](const std::string& sPath) {
    return sPath == "$GAME_DATA/Textures/old.tga" ? std::string("$GAME_DATA/Textures/new.tga") : sPath;
  });
  ASSERT_TRUE(hasContentPathUpgrader());
  Json::Value nil = doc;
  resolveContentPathsInJson(nil, Uuid());
  EXPECT_EQ(nil, doc) << "a nil uuid changes nothing";
  resolveContentPathsInJson(doc, content);
  // The upgrader outlives this test's local variables, so it is removed before the checks and
  // later tests start without one.
  setContentPathUpgrader({});
  EXPECT_EQ(doc["mesh"].asString(), "$CONTENT_0e000000-0000-4000-8000-000000000001/Mesh/wheel.obj");
  // $MOD_DATA and $CONTENT_DATA are both replaced by the same key, built from the content's id.
  EXPECT_EQ(doc["list"][0].asString(), "$CONTENT_0e000000-0000-4000-8000-000000000001/a.png");
  EXPECT_EQ(doc["list"][1].asString(), "$GAME_DATA/Textures/new.tga");
  // Text without a key and values that are not text pass through unchanged, also inside arrays.
  EXPECT_EQ(doc["list"][2].asString(), "Textures/relative.tga");
  EXPECT_EQ(doc["list"][3].asInt(), 7);
  EXPECT_TRUE(doc["names"].isMember("$GAME_DATA/Textures/old.tga")) << "member names are not rewritten";
  EXPECT_EQ(doc["names"]["$GAME_DATA/Textures/old.tga"].asString(), "$GAME_DATA/Textures/kept.tga");
  EXPECT_FALSE(hasContentPathUpgrader());
}

} // namespace util_test
