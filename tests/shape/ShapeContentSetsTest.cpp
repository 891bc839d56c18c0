// The shape database's loading of the installed contents' shape sets, once, and its preview points.
#include "core/io/DirectoryManager.h"
#include "network/GameInfo.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shape_content_sets_test {

namespace {

// Builds small content folders on disk and checks that the shape database loads the installed ones
// a single time. writeBlockMod lays out a description, a shape set list and one block file through
// writeAll; the folders are then registered with the content manager, installed by id, and read by
// loadContentShapeSetsOnce, in that order. A separate test checks that preview points are empty
// and silent for shapes that have none to give.
void writeAll(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before anything reads it.
  std::ofstream(path, std::ios::binary) << sText;
}

// A blocks-and-parts content in its own folder, with one block of its own.
void writeBlockMod(const std::filesystem::path& folder, const char* szLocalId, const char* szBlock) {
  // The list names its block file by this key and not by a disk path, so the key must match the
  // localId written in the description.
  const std::string sKey = std::string("$CONTENT_") + szLocalId;
  writeAll(folder / "description.json",
           std::string(R"({"name": "Mod", "type": 2, "localId": ")") + szLocalId + "\"}");
  writeAll(folder / "Objects" / "Database" / "shapesets.shapedb",
           R"({"shapeSetList": [")" + sKey + R"(/Objects/Database/ShapeSets/blocks.json"]})");
  writeAll(folder / "Objects" / "Database" / "ShapeSets" / "blocks.json",
           std::string(R"({"blockList": [{"uuid": ")") + szBlock + "\"}]}");
}

Uuid uuidOf(const char* szText) { return Uuid::fromString(szText); }

TEST(ContentShapeSets, LoadOnceFromTheInstalledContents) {
  LogCapture log{LogCapture::Asserts::Apart};
  TempDir dir;
  DirectoryManager directories;
  const char* const szIdA = "7a1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
  const char* const szIdB = "7a1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a02";
  const char* const szBlockA = "7a1b1f0e-0000-4000-8000-00000000000a";
  const char* const szBlockB = "7a1b1f0e-0000-4000-8000-00000000000b";
  writeBlockMod(dir.path() / "First" / "a", szIdA, szBlockA);
  writeBlockMod(dir.path() / "Second" / "b", szIdB, szBlockB);
  UgcManager ugc((dir.path() / "ugccache.json").string(), "");
  // The folder registered is the parent; the content itself lies one level down, in "a" or "b".
  ugc.registerContentFolder((dir.path() / "First").string());
  ugc.registerContentFolder((dir.path() / "Second").string());
  // Both contents are registered but only the first is installed, and only installed ones are to
  // be loaded.
  ASSERT_EQ(ugc.installContents({UgcIdPair{0, uuidOf(szIdA)}}), 0);
  ShapeManager shapes;
  EXPECT_TRUE(shapes.loadContentShapeSetsOnce());
  EXPECT_TRUE(shapes.exists(uuidOf(szBlockA)));
  EXPECT_EQ(shapes.getContentUuid(uuidOf(szBlockA)), uuidOf(szIdA));
  // A content installed since does not load by a second call.
  ASSERT_EQ(ugc.installContents({UgcIdPair{0, uuidOf(szIdB)}}), 0);
  // False tells that nothing was done; block B, installed in between, is still unknown.
  EXPECT_FALSE(shapes.loadContentShapeSetsOnce());
  EXPECT_FALSE(shapes.exists(uuidOf(szBlockB)));
  EXPECT_EQ(log.count("Loaded content blocks and parts"), 0u);
}

TEST(ShapePreviewPoints, OfAnUnknownOrMeshlessShapeAreEmptyWithoutAMessage) {
  LogCapture log{LogCapture::Asserts::Apart};
  ShapeManager shapes;
  ShapeDefinition block;
  block.m_uuid = uuidOf("7a1b1f0e-0000-4000-8000-0000000000c0");
  block.m_uFlags = ShapeFlag::Block;
  shapes.registerDefinition(block);
  // Counted after registering, so that a message from the registration itself would not be blamed
  // on the preview calls.
  const size_t uBefore = log.errorOrWarningCount();
  EXPECT_TRUE(shapes.getShapePreviewPoints(uuidOf("7a1b1f0e-0000-4000-8000-0000000000ff")).empty());
  EXPECT_TRUE(shapes.getShapePreviewPoints(block.m_uuid).empty());
  EXPECT_EQ(log.errorOrWarningCount(), uBefore);
}

} // namespace

} // namespace shape_content_sets_test
