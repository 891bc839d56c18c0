/*
 * Checks how makeContentDataPath turns a path into the form stored in a package, given the key of
 * the package being edited. Three directory keys are registered over one temporary root, then a
 * table of paths is run against them.
 */
#include "ugc/ContentPaths.h"

#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace content_paths_test {

namespace {

const std::string kEdited = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
const std::string kOther = "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02";

// The game's data, the package being edited, a package lying inside it and a sibling folder whose
// name merely begins with the edited package's.
TEST(ContentPathsTest, OnlyTheEditedPackagesOwnFilesTakeTheContentDataForm) {
  DirectoryManager directoryManager;
  TempDir dir;
  const std::string sRoot = FileUtil::normalisePath(dir.str());
  const std::string sEdited = sRoot + "/Mods/edited";
  const std::string sEditedKey = "$CONTENT_" + kEdited;
  const std::string sOtherKey = "$CONTENT_" + kOther;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", sRoot + "/Data"));
  ASSERT_TRUE(DirectoryManager::addKey(sEditedKey, sEdited));
  // This folder lies inside the edited package, so comparing against sEdited alone would wrongly
  // give "$CONTENT_DATA/Bundled/a.png".
  ASSERT_TRUE(DirectoryManager::addKey(sOtherKey, sEdited + "/Bundled"));
  struct Case {
    std::string sPath;
    std::string sKey;
    std::string sStored;
  };
  // A path that does not qualify comes back exactly as given: the absolute path under Data is not
  // shortened to "$GAME_DATA". A bare key with no file after it also stays, and an empty sKey
  // converts nothing.
  const Case cases[] = {
      {sEditedKey + "/Objects/crate.json", sEditedKey, "$CONTENT_DATA/Objects/crate.json"},
      {sEdited + "/Gui/icon.png", sEditedKey, "$CONTENT_DATA/Gui/icon.png"},
      {sOtherKey + "/a.png", sEditedKey, sOtherKey + "/a.png"},
      {sEdited + "/Bundled/a.png", sEditedKey, sEdited + "/Bundled/a.png"},
      {"$GAME_DATA/Textures/a.png", sEditedKey, "$GAME_DATA/Textures/a.png"},
      {sRoot + "/Data/Textures/a.png", sEditedKey, sRoot + "/Data/Textures/a.png"},
      {sRoot + "/Mods/edited2/a.png", sEditedKey, sRoot + "/Mods/edited2/a.png"},
      {"$CONTENT_DATA/a.png", sEditedKey, "$CONTENT_DATA/a.png"},
      {sEditedKey, sEditedKey, sEditedKey},
      {sEditedKey + "/a.png", "", sEditedKey + "/a.png"},
      {sOtherKey + "/a.png", sOtherKey, "$CONTENT_DATA/a.png"},
      {"", sEditedKey, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(makeContentDataPath(c.sPath, c.sKey), c.sStored) << c.sPath << " edited as " << c.sKey;
}

} // namespace

} // namespace content_paths_test
