// Runs the Plotsmith program from its command line, as a user does, in a folder of its own: a
// wrong option, and the batch over folders and lists of tiles copied from the shipped content.
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace plotsmith_program_test {

namespace {

namespace fs = std::filesystem;

// Runs the program through a shell for each case and judges it by its exit code, its printed text
// and the files it leaves. The fixture copies three tiles into a batch folder inside its own
// temporary directory, and run() hands the program its folders through environment variables. The
// tiles under the data folder stay the reference: expectSameGround() compares a rewritten tile
// with them sample by sample, while pictureOf() and sandShare() find and measure the picture made
// beside it. SetUp() has to fill m_data before run() or shipped() is used.
struct ProgramRun {
  // Stays -1 when the pipe can't be opened or the shell doesn't end normally, a value that no real
  // exit code has.
  int iExitCode = -1;
  std::string sOutput;
};

// A file that can't be opened gives an empty string instead of an error, because the failed stream
// yields no characters.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tiles of bare ground, which the editor opens whole.
const std::vector<std::string> kShippedTiles = {"sand_01.tile", "sand_02.tile", "barrier_N.tile"};

class PlotsmithProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // A fatal failure here leaves SetUp() and keeps the test body from running; building a path
    // from a null pointer would be undefined.
    ASSERT_NE(szData, nullptr);
    m_data = szData;
    // The user folder's "Temp" is the data root $TEMP_DATA: the batch works on the copies there.
    fs::create_directories(batchDir());
    // copy_file throws when the source is missing or the target exists, so a test never starts
    // with only part of its tiles.
    for (const std::string& sName : kShippedTiles)
      fs::copy_file(shipped(sName), batchDir() / sName);
  }

  // The folders are put in single quotes here, but sArguments reaches the shell as it is. A caller
  // must itself quote whatever the program should see literally, such as '$TEMP_DATA/...', which
  // the shell would otherwise expand. Error output is joined to the normal output, so both end up
  // in sOutput.
  ProgramRun run(const std::string& sArguments) {
    const std::string sCommand = "cd '" + m_dir.str() + "' && RIGWORK_INSTALL_DIR='" +
                                 m_data.parent_path().string() + "' RIGWORK_USER_DIR='" +
                                 (m_dir / "user").string() + "' RIGWORK_LOG_DIR='" + logDir().string() +
                                 "' '" RIGWORK_PLOTSMITH "' " + sArguments + " 2>&1";
    ProgramRun result;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (pPipe == nullptr) return result;
    std::array<char, 4096> arrBuffer{};
    size_t uRead = 0;
    // Read to the end before pclose(): a program with more output than the pipe holds would
    // otherwise block while it is being waited for.
    while ((uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0)
      result.sOutput.append(arrBuffer.data(), uRead);
    const int iStatus = pclose(pPipe);
    // pclose() gives a wait status, not the exit code: on Linux an exit with 3 arrives as 768,
    // from which WEXITSTATUS takes the 3.
    result.iExitCode = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return result;
  }

  fs::path shipped(const std::string& sName) const {
    return m_data / "Data/Terrain/Tiles/ClassicCreativeTiles" / sName;
  }
  fs::path batchDir() const { return m_dir / "user/Temp/batch"; }
  // A batch tile's picture: named by the tile's uuid, beside it.
  fs::path pictureOf(const std::string& sName) const {
    // The uuid comes from the shipped tile, so the expected name does not depend on what the batch
    // wrote.
    Uuid tileId;
    terrain::TerrainTileReader::readTileUuid(shipped(sName).string(), tileId);
    return batchDir() / (tileId.toString() + ".png");
  }
  // The share of a picture's middle that is drawn sand: more red than green, more green than blue.
  static double sandShare(const fs::path& file) {
    // The format is told from the file's content. A missing or unreadable picture ends as -1.0,
    // which fails any check for a minimum share.
    FIBITMAP* pLoaded = FreeImage_Load(FreeImage_GetFileType(file.c_str(), 0), file.c_str(), 0);
    if (pLoaded == nullptr) return -1.0;
    // The conversion makes a second bitmap, so both have to be unloaded.
    FIBITMAP* pBitmap = FreeImage_ConvertTo24Bits(pLoaded);
    FreeImage_Unload(pLoaded);
    const unsigned uWidth = FreeImage_GetWidth(pBitmap), uHeight = FreeImage_GetHeight(pBitmap);
    unsigned uSand = 0, uAll = 0;
    // A tenth is left out at each edge, in whole numbers: a width of 256 gives columns 25 to 229.
    for (unsigned y = uHeight / 10; y < uHeight * 9 / 10; ++y)
      for (unsigned x = uWidth / 10; x < uWidth * 9 / 10; ++x, ++uAll) {
        RGBQUAD colour;
        FreeImage_GetPixelColor(pBitmap, x, y, &colour);
        // The margin of 8 keeps greyish pixels out: 120, 110, 100 counts as sand, 120, 115, 110
        // does not, as 120 is not above 123.
        uSand += colour.rgbRed > colour.rgbGreen + 8 && colour.rgbGreen > colour.rgbBlue + 8 ? 1 : 0;
      }
    FreeImage_Unload(pBitmap);
    // A picture one pixel wide or high has no middle, so nothing is counted and the division must
    // be avoided.
    return uAll != 0 ? double(uSand) / uAll : -1.0;
  }
  size_t pictureCount() const {
    size_t uCount = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(batchDir()))
      uCount += entry.path().extension() == ".png" ? 1 : 0;
    return uCount;
  }
  fs::path logDir() const { return m_dir / "logs"; }
  // The existence check comes first because is_empty() throws for a path that isn't there.
  bool hasLogs() const { return fs::exists(logDir()) && !fs::is_empty(logDir()); }

  // The rewritten tile reads in the game's tile reader with the same ground as the shipped one.
  void expectSameGround(const std::string& sName) {
    SCOPED_TRACE(sName);
    const std::string sBefore = shipped(sName).string();
    const std::string sAfter = (batchDir() / sName).string();
    tile::Header before{}, after{};
    // Fatal, because the sizes in the header set the range of the loops below.
    ASSERT_TRUE(terrain::TerrainTileReader::readTileHeader(sBefore, before));
    ASSERT_TRUE(terrain::TerrainTileReader::readTileHeader(sAfter, after));
    EXPECT_EQ(after.uSizeX, before.uSizeX);
    EXPECT_EQ(after.uSizeY, before.uSizeY);
    Uuid beforeId, afterId;
    ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(sBefore, beforeId));
    ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(sAfter, afterId));
    EXPECT_EQ(afterId, beforeId);
    // Each reader asks its function for a uuid's file. These ignore the uuid and name one fixed
    // file, so two files with the same uuid can be read side by side.
    terrain::TerrainTileReader readBefore([sBefore](const Uuid&) { return sBefore; });
    terrain::TerrainTileReader readAfter([sAfter](const Uuid&) { return sAfter; });
    for (uint32_t y = 0; y < before.uSizeY; ++y) {
      for (uint32_t x = 0; x < before.uSizeX; ++x) {
        const terrain::TileCellKey key{beforeId, {int32_t(x), int32_t(y)}};
        // Both borders are included: 0 to 64 in steps of 2 is 33 positions, so 1089 points for
        // each cell.
        for (uint32_t v = 0; v <= 64; v += 2) {
          for (uint32_t u = 0; u <= 64; u += 2) {
            // Fatal, so a changed tile reports its first differing point and not thousands. It
            // leaves only this helper; the calling test goes on.
            ASSERT_EQ(readAfter.getHeightSample(key, 0, u, v), readBefore.getHeightSample(key, 0, u, v))
                << "cell " << x << "," << y << " at " << u << "," << v;
            ASSERT_EQ(readAfter.getColorSample(key, 0, u, v), readBefore.getColorSample(key, 0, u, v));
          }
        }
      }
    }
  }

  fs::path m_data;
  TempDir m_dir;
};

class PlotsmithWrongOption : public PlotsmithProgram, public testing::WithParamInterface<const char*> {};

TEST_P(PlotsmithWrongOption, PrintsTheUsageAndExitsWithOneBeforeStartingAnything) {
  const ProgramRun result = run(GetParam());
  EXPECT_EQ(result.iExitCode, 1) << result.sOutput;
  // rfind() with position 0 can match only at the very start, so nothing may be printed before the
  // error.
  EXPECT_EQ(result.sOutput.rfind("Error parsing options ", 0), 0u) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Usage:\n  Plotsmith [OPTION...]"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("--process"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Tool window opened"), std::string::npos) << result.sOutput;
  EXPECT_FALSE(hasLogs());
}

// The last two are real options with their value left out; --help is expected to fail like an
// unknown one.
INSTANTIATE_TEST_SUITE_P(Cases, PlotsmithWrongOption, testing::Values("--help", "--batch", "-p", "--process"),
                         CommandLineName());

TEST_F(PlotsmithProgram, BatchOverAFolderRewritesEveryTileWithoutShowingItsWindow) {
  std::vector<std::string> vecOriginal;
  for (const std::string& sName : kShippedTiles)
    vecOriginal.push_back(readBytes(batchDir() / sName));
  // Backslashes and quotes around the option's value are cleaned off.
  const ProgramRun result = run("--process '\"" + m_dir.str() + "\\user\\Temp\\batch\"'");
  // Fatal, since after a failed batch the checks on each file would only add noise.
  ASSERT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("(hidden)"), std::string::npos) << result.sOutput;
  // The 3 is the length of kShippedTiles and has to change with it.
  EXPECT_NE(result.sOutput.find("Done processing 3 tiles"), std::string::npos) << result.sOutput;
  for (const std::string& sName : kShippedTiles) {
    EXPECT_NE(result.sOutput.find("Saving.. $TEMP_DATA/batch/" + sName), std::string::npos) << result.sOutput;
    EXPECT_TRUE(fs::exists(pictureOf(sName))) << sName;
    // Its picture shows the tile's ground.
    if (sName.rfind("sand", 0) == 0) {
      EXPECT_GT(sandShare(pictureOf(sName)), 0.3) << sName;
    }
    expectSameGround(sName);
  }
  EXPECT_EQ(result.sOutput.find("ERROR"), std::string::npos) << result.sOutput;
}

TEST_F(PlotsmithProgram, ADamagedTileIsReportedAndKeptWhileTheOthersAreDone) {
  // A list file: a damaged tile, a path outside every data folder and a missing file, between
  // good ones. Each failure has its line; the exit code says that the batch was not whole.
  const std::string sDamaged = readBytes(shipped("sand_02.tile")).substr(0, 300);
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(batchDir() / "damaged.tile", std::ios::binary) << sDamaged;
  std::ofstream(m_dir / "outside.tile") << "TILE";
  // The entries mix absolute paths with $TEMP_DATA ones, and one line ends in \r\n. The message
  // expected for that tile has its closing quote right after ".tile", so a carriage return left on
  // the path would fail the test.
  std::ofstream(batchDir() / "list.txt") << batchDir().string() << "/sand_01.tile\n"
                                         << "$TEMP_DATA/batch/damaged.tile\r\n"
                                         << (m_dir / "outside.tile").string() << "\n"
                                         << "$TEMP_DATA/batch/missing.tile\n"
                                         << "$TEMP_DATA/batch/barrier_N.tile\n";
  const ProgramRun result = run("--process '$TEMP_DATA/batch/list.txt'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Failed to load.. '$TEMP_DATA/batch/damaged.tile'"), std::string::npos)
      << result.sOutput;
  EXPECT_NE(
      result.sOutput.find("Failed to load.. '" + (m_dir / "outside.tile").string() + "' not a valid path"),
      std::string::npos)
      << result.sOutput;
  EXPECT_NE(result.sOutput.find("Failed to load.. '$TEMP_DATA/batch/missing.tile'"), std::string::npos)
      << result.sOutput;
  EXPECT_NE(result.sOutput.find("Done processing 2 tiles"), std::string::npos) << result.sOutput;
  // The five entries split into two done and three failed, and a failure in the middle must not
  // stop the ones after it.
  EXPECT_NE(result.sOutput.find("3 tiles of the list failed"), std::string::npos) << result.sOutput;
  EXPECT_EQ(readBytes(batchDir() / "damaged.tile"), sDamaged);
  // The damaged tile has no picture: only the two good ones have theirs.
  EXPECT_EQ(pictureCount(), 2u);
  EXPECT_FALSE(fs::exists(batchDir() / "missing.tile"));
  expectSameGround("sand_01.tile");
  expectSameGround("barrier_N.tile");
  EXPECT_TRUE(fs::exists(pictureOf("sand_01.tile")));
}

TEST_F(PlotsmithProgram, AMissingListEndsTheBatchWithAnError) {
  const ProgramRun result = run("--process '$TEMP_DATA/none.txt'");
  EXPECT_EQ(result.iExitCode, 3) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Could not open the tile list '$TEMP_DATA/none.txt'"), std::string::npos)
      << result.sOutput;
  // The closing count is expected even when no list was read.
  EXPECT_NE(result.sOutput.find("Done processing 0 tiles"), std::string::npos) << result.sOutput;
}

} // namespace

} // namespace plotsmith_program_test
