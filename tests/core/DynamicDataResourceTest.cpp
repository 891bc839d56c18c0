#include "core/dd/DynamicDataResource.h"

#include "DynamicDataTestUtil.h"
#include "core/io/ReplaceFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace dynamic_data_resource_test {

using namespace DynamicData;
using ddtest::H;
using ddtest::json;

namespace {

int32_t g_iFakeNow = 0;
int32_t fakeClock() { return g_iFakeNow; }

class DynamicDataResourceTest : public ddtest::DynamicDataFixture {
protected:
  void SetUp() override {
    m_pfnOldClock = DynamicDataResource::setClock(&fakeClock);
    g_iFakeNow = 100000;
    start({{"part.json", R"({"template_meta": {"name": "Part", "pattern": "*.part"},
                             "mass": 1.0, "mass_meta": {"type": "float"},
                             "name": "", "name_meta": {"type": "string"}})"}});
  }
  void TearDown() override {
    ddtest::DynamicDataFixture::TearDown();
    DynamicDataResource::setClock(m_pfnOldClock);
  }

  static void setMass(DynamicDataResource& resource, float fMass) {
    resource.getDocument()->m_root.getObject()->set(H("mass"), Value::fromFloat(fMass));
  }
  static float mass(const DynamicDataResource& resource) {
    return resource.getDocument()->m_root.getObject()->find(H("mass")).asFloat(-1.0f);
  }
  // An edit as the editors make it: change, mark, then let the pump record it once it rested.
  static void edit(DynamicDataResource& resource, float fMass) {
    setMass(resource, fMass);
    resource.markChanged();
    g_iFakeNow += 251;
    resource.update();
  }

  DynamicDataResource::ClockFn m_pfnOldClock = nullptr;
};

} // namespace

TEST_F(DynamicDataResourceTest, LoadsOnceAndFillsDefaultsInFileOrder) {
  const std::string sPath = writeFile("wing.part", R"({"name": "wing", "extra": 3})");
  auto pFirst = m_pManager->loadResource(sPath, nullptr);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->getDocument()->m_pTemplate, m_pManager->findTemplate("Part"));
  // Second reading puts the members in the order the saved file has: extra, mass, name.
  EXPECT_EQ(pFirst->getDocument()->m_root.toString(), "{ extra: 3, mass: 1.000000, name: wing }");
  EXPECT_EQ(pFirst->getPosition(), 0u);
  EXPECT_EQ(m_pManager->loadResource(sPath, nullptr), pFirst);

  DynamicDataResource* pRaw = pFirst.get();
  pFirst.reset();
  EXPECT_EQ(m_pManager->loadResource(sPath, nullptr).get(), pRaw); // the manager keeps it alive
  DynamicDataManager::releaseUnusedResources();
  EXPECT_TRUE(m_pManager->getResources().empty());
  writeFile("wing.part", R"({"name": "tail"})");
  auto pAgain = m_pManager->loadResource(sPath, nullptr);
  EXPECT_EQ(pAgain->getDocument()->m_root.getObject()->find(H("name")).asString(""), "tail");
}

TEST_F(DynamicDataResourceTest, RefusesBadFilesWithALoggedLine) {
  const std::string sArray = writeFile("list.part", "[1, 2]");
  EXPECT_EQ(m_pManager->loadResource(sArray, nullptr), nullptr);
  EXPECT_TRUE(m_log.contains("Failed to load data resrouce, json root needs to be object '" + sArray + "'"));
  const std::string sBroken = writeFile("broken.part", R"({"mass": )");
  EXPECT_EQ(m_pManager->loadResource(sBroken, nullptr), nullptr);
  EXPECT_TRUE(m_log.contains("Failed to parse '" + sBroken + "'"));
  EXPECT_EQ(m_pManager->loadResource("$TEST_DATA/../outside.part", nullptr), nullptr);
  EXPECT_TRUE(m_log.contains("Failed to load data resrouce, path is not valid '$TEST_DATA/../outside.part'"));
  // Nesting past the JSON reader's limit is a refused file, not an exception.
  const std::string sDeep =
      writeFile("deep.part", "{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
  m_log.clear();
  EXPECT_EQ(m_pManager->loadResource(sDeep, nullptr), nullptr);
  EXPECT_GE(m_log.errorCount(), 1u);
  EXPECT_TRUE(m_pManager->getResources().empty());
}

// World files (and every data file with a template) are outside input: a member whose value is not
// of its template type takes the template default, with a warning that names the file and the key.
TEST(DynamicDataFileTest, WrongTypesInAWorldFileTakeTheTemplateDefaults) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  LogCapture log;
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  TempDir dir;
  DirectoryManager::addKey("$TEST_DATA", dir.str());
  DynamicDataManager manager;
  ASSERT_NE(manager.findTemplate("World Layout"), nullptr);
  struct Case {
    const char* szMembers;
    const char* szKey;  // the member that takes its default
    const char* szLine; // the warning after "Data file '<path>': "
  };
  const Case cases[] = {
      {R"("seed": {"a": 1})", "seed", "'seed' in 'Root': Expected uint received object"},
      {R"("size": ["inf", 8])", "size", "'size' in 'Root': Expected vec2 received array"},
      {R"("version": "NaN")", "version", "'version' in 'Root': Expected uint received string"},
      {R"("labels": {"spawn": "here"})", "labels", "'spawn' in 'labels': Expected vec3 received string"},
  };
  int iFile = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szMembers);
    const std::string sName = "w" + std::to_string(iFile++) + ".worldlayout";
    std::ofstream(dir / sName) << "{\"name\": \"Mine\", " << c.szMembers << "}";
    const std::string sPath = "$TEST_DATA/" + sName;
    std::shared_ptr<DynamicDataResource> pResource = manager.loadResource(sPath, nullptr);
    ASSERT_NE(pResource, nullptr);
    EXPECT_TRUE(log.contains("Data file '" + sPath + "': " + c.szLine)) << log.find(sName);
    const Object& root = *pResource->getDocument()->m_root.getObject();
    EXPECT_EQ(root.find(H("name")).asString(""), "Mine");
    const Value& value = root.find(H(c.szKey));
    const std::string sKey = c.szKey;
    if (sKey == "seed" || sKey == "version") {
      ASSERT_EQ(value.tag(), ValueTag::Uint);
      EXPECT_EQ(value.getUint(), sKey == "seed" ? 0u : 1u);
    } else if (sKey == "size") {
      ASSERT_EQ(value.tag(), ValueTag::Vec2);
      EXPECT_FLOAT_EQ(value.getVec2().x, 8.0f);
    } else {
      ASSERT_NE(value.getObject(), nullptr);
      EXPECT_EQ(value.getObject()->find(H("spawn")).tag(), ValueTag::Vec3);
    }
  }
}

TEST_F(DynamicDataResourceTest, SavesOnlyChangesAndKeepsTheFileOnAFailedWrite) {
  const std::string sPath = writeFile("wing.part", R"({"name": "wing"})");
  auto pResource = m_pManager->loadResource(sPath, nullptr);
  m_pManager->saveResource(pResource);
  EXPECT_EQ(readFile(sPath), R"({"name": "wing"})"); // unchanged: not written

  int iNotified = 0;
  pResource->addListener(this, [&](const std::shared_ptr<DynamicDataResource>& p) {
    EXPECT_EQ(p, pResource);
    ++iNotified;
  });
  setMass(*pResource, 2.5f);
  m_pManager->saveResource(pResource);
  // The file's own member first, the default it lacked after it.
  EXPECT_EQ(readFile(sPath), "{\n   \"name\" : \"wing\",\n   \"mass\" : 2.5\n}\n");
  EXPECT_EQ(iNotified, 1);
  std::filesystem::remove(m_dir / "wing.part");
  m_pManager->saveResource(pResource);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "wing.part")); // same as the baseline: nothing written

  // A write that fails leaves the old file and the baseline alone, so the edit can be saved later.
  // A folder standing where the new text is written first makes the write fail.
  const std::string sTail = writeFile("tail.part", R"({"name": "tail"})");
  auto pTail = m_pManager->loadResource(sTail, nullptr);
  setMass(*pTail, 9.0f);
  const std::string sWriters = FileUtil::replacingPath(DirectoryManager::resolvePath(sTail));
  std::filesystem::create_directories(std::filesystem::path(sWriters) / "blocker");
  m_log.clear();
  m_pManager->saveResource(pTail);
  EXPECT_TRUE(m_log.contains("Failed to write data resource '" + sTail + "'"));
  EXPECT_EQ(readFile(sTail), R"({"name": "tail"})");
  EXPECT_FLOAT_EQ(pTail->getBaseline()->m_root.getObject()->find(H("mass")).asFloat(0), 1.0f);
  std::filesystem::remove_all(sWriters);
  m_pManager->saveResource(pTail);
  EXPECT_NE(readFile(sTail).find("\"mass\" : 9\n"), std::string::npos);
}

// A saved file keeps its members where they stood and its untouched numbers as they were typed: one
// edit changes one line, and the edited number is written in its shortest exact form (a float as a
// float), a whole number with no fraction unless nothing but the text keeps it real.
TEST_F(DynamicDataResourceTest, ASaveChangesOnlyTheLineOfTheEditedValue) {
  start({{"rig.json", R"({"template_meta": {"name": "Rig", "pattern": "*.rig"},
      "speed": 1.0, "speed_meta": {"type": "float"}, "scale": 1.0, "scale_meta": {"type": "double"},
      "count": 0, "count_meta": {"type": "int"}, "offset": [0, 0, 0], "offset_meta": {"type": "vec3"},
      "name": "", "name_meta": {"type": "string"}})"}});
  const std::vector<std::string> vecFile = {
      "{",
      "   \"name\" : \"rig\",",
      "   \"speed\" : 8,",
      "   \"offset\" : [ 0.9, 1e-3, 2 ],",
      "   \"scale\" : 0.9,",
      "   \"count\" : 3,",
      "   \"parts\" : [",
      "      {",
      "         \"z\" : 1,",
      "         \"a\" : 0.25",
      "      }",
      "   ],",
      "   \"loose\" : 1e-3",
      "}",
  };
  std::string sFile;
  for (const std::string& sLine : vecFile)
    sFile += sLine + "\n";
  const struct {
    const char* szMember;
    std::function<Value()> value;
    size_t uLine;
    const char* szLine;
  } arrCases[] = {
      {"speed", [] { return Value::fromFloat(0.9f); }, 2, "   \"speed\" : 0.9,"},
      {"speed", [] { return Value::fromFloat(12.0f); }, 2, "   \"speed\" : 12,"},
      {"speed", [] { return Value::fromFloat(1e-7f); }, 2, "   \"speed\" : 1e-07,"},
      {"speed", [] { return Value::fromFloat(INFINITY); }, 2, "   \"speed\" : 3.4028235e+38,"},
      {"offset", [] { return Value::fromVec3(Vec3(0.9f, 0.5f, 2.0f)); }, 3,
       "   \"offset\" : [ 0.9, 0.5, 2 ],"},
      {"scale", [] { return Value::fromDouble(0.1); }, 4, "   \"scale\" : 0.1,"},
      {"count", [] { return Value::fromInt(-4); }, 5, "   \"count\" : -4,"},
      {"loose", [] { return Value::fromDouble(8.0); }, 12, "   \"loose\" : 8.0"},
  };
  for (const auto& test : arrCases) {
    SCOPED_TRACE(std::string(test.szMember) + " -> " + test.szLine);
    const std::string sPath = writeFile("main.rig", sFile);
    std::shared_ptr<DynamicDataResource> pResource = m_pManager->loadResource(sPath, nullptr);
    ASSERT_NE(pResource, nullptr);
    ASSERT_TRUE(pResource->getLoadProblems().empty());
    DynamicData::Value& slot = pResource->getDocument()->m_root.getObject()->find(H(test.szMember));
    ASSERT_FALSE(slot.isSharedNull());
    slot = test.value();
    ASSERT_TRUE(m_pManager->saveResource(pResource));
    std::vector<std::string> vecExpected = vecFile;
    vecExpected[test.uLine] = test.szLine;
    std::string sWanted;
    for (const std::string& sLine : vecExpected)
      sWanted += sLine + "\n";
    EXPECT_EQ(readFile(sPath), sWanted);
    // What was written reads back as the value that was saved.
    pResource.reset();
    m_pManager->releaseUnusedResources();
    std::shared_ptr<DynamicDataResource> pAgain = m_pManager->loadResource(sPath, nullptr);
    ASSERT_NE(pAgain, nullptr);
    const Value written = test.value();
    const Value& read = pAgain->getDocument()->m_root.getObject()->find(H(test.szMember));
    if (std::isinf(written.asFloat(0)))
      EXPECT_EQ(read.asFloat(0), FLT_MAX);
    else
      EXPECT_EQ(read.hash(0), written.hash(0)) << readFile(sPath);
    pAgain.reset();
    m_pManager->releaseUnusedResources();
  }
}

// The order and spelling kept are those of the file as last read or written: members the file does
// not have follow its own (by name), comments do not confuse it, and Save As to another file keeps
// the order of the file the copy came from.
TEST_F(DynamicDataResourceTest, MembersTheFileLacksFollowItsOwnAndACopyKeepsTheOrder) {
  const std::string sPath =
      writeFile("order.part", "{\n  // the part's name first\n  \"name\": \"w\",\n"
                              "  /* then the rest */ \"zeta\": {\"b\": 2, \"a\": 1}\n}\n");
  std::shared_ptr<DynamicDataResource> pResource = m_pManager->loadResource(sPath, nullptr);
  ASSERT_NE(pResource, nullptr);
  setMass(*pResource, 3.5f);
  ASSERT_TRUE(m_pManager->saveResource(pResource));
  const std::string sSaved =
      "{\n   \"name\" : \"w\",\n   \"zeta\" : {\n      \"b\" : 2,\n      \"a\" : 1\n   },\n"
      "   \"mass\" : 3.5\n}\n";
  EXPECT_EQ(readFile(sPath), sSaved);
  std::shared_ptr<DynamicDataResource> pCopy = m_pManager->copyResource(pResource);
  m_pManager->setResourcePath(pCopy, dataPath("copy.part"));
  setMass(*pCopy, 4.0f);
  ASSERT_TRUE(m_pManager->saveResource(pCopy));
  EXPECT_EQ(readFile(dataPath("copy.part")), "{\n   \"name\" : \"w\",\n   \"zeta\" : {\n      \"b\" : 2,\n"
                                             "      \"a\" : 1\n   },\n   \"mass\" : 4\n}\n");
}

TEST_F(DynamicDataResourceTest, HistoryRingHoldsNinetyNineUndos) {
  auto pResource = m_pManager->createResource(m_pManager->findTemplate("Part"));
  for (int i = 1; i < 120; ++i)
    edit(*pResource, static_cast<float>(i));
  EXPECT_EQ(pResource->getPosition(), 119u);
  EXPECT_EQ(pResource->getUndoDepth(), 99u);

  int iUndos = 0;
  while (pResource->getUndoDepth() > 0) {
    pResource->undo();
    ++iUndos;
  }
  EXPECT_EQ(iUndos, 99);
  EXPECT_FLOAT_EQ(mass(*pResource), 20.0f);
  pResource->undo();
  EXPECT_FLOAT_EQ(mass(*pResource), 20.0f);

  int iRedos = 0;
  while (pResource->getRedoDepth() > 0) {
    pResource->redo();
    ++iRedos;
  }
  EXPECT_EQ(iRedos, 99);
  EXPECT_FLOAT_EQ(mass(*pResource), 119.0f);
}

TEST_F(DynamicDataResourceTest, PendingChangesAndTheRestingPump) {
  auto pResource = m_pManager->createResource(m_pManager->findTemplate("Part"));
  edit(*pResource, 2.0f);
  ASSERT_EQ(pResource->getPosition(), 1u);

  setMass(*pResource, 3.0f);
  pResource->markChanged();
  g_iFakeNow += 250;
  pResource->update();
  EXPECT_TRUE(pResource->isUndoPending()); // not rested long enough

  // Undo records the pending change first, so redo can bring it back.
  pResource->undo();
  EXPECT_FLOAT_EQ(mass(*pResource), 2.0f);
  EXPECT_FALSE(pResource->isUndoPending());
  pResource->redo();
  EXPECT_FLOAT_EQ(mass(*pResource), 3.0f);

  // Redo with a differing pending change records it and ends there.
  pResource->undo();
  setMass(*pResource, 7.0f);
  pResource->markChanged();
  pResource->redo();
  EXPECT_EQ(pResource->getRedoDepth(), 0u);
  EXPECT_FLOAT_EQ(mass(*pResource), 7.0f);

  // The same text twice in a row is one state.
  const uint64_t uPosition = pResource->getPosition();
  pResource->markChanged();
  pResource->pushUndoState(false);
  EXPECT_EQ(pResource->getPosition(), uPosition);
  EXPECT_FALSE(pResource->isUndoPending());

  // Listeners hear of changes at most every 16 ms.
  int iNotified = 0;
  pResource->addListener(this, [&](const std::shared_ptr<DynamicDataResource>&) { ++iNotified; });
  pResource->markChanged();
  pResource->update();
  EXPECT_EQ(iNotified, 0);
  g_iFakeNow += 17;
  pResource->update();
  EXPECT_EQ(iNotified, 1);
  pResource->removeListener(this);
  pResource->notifyListeners();
  EXPECT_EQ(iNotified, 1);
}

TEST_F(DynamicDataResourceTest, RevertReloadAndCopy) {
  const std::string sPath = writeFile("wing.part", R"({"mass": 4})");
  auto pResource = m_pManager->loadResource(sPath, nullptr);
  edit(*pResource, 8.0f);
  pResource->revert();
  EXPECT_FLOAT_EQ(mass(*pResource), 4.0f);
  pResource->undo(); // the revert is itself undoable
  EXPECT_FLOAT_EQ(mass(*pResource), 8.0f);

  writeFile("wing.part", "{}");
  m_pManager->reloadResource(pResource);
  EXPECT_FLOAT_EQ(mass(*pResource), 8.0f);
  writeFile("wing.part", R"({"mass": 6})");
  m_pManager->reloadResource(pResource);
  EXPECT_FLOAT_EQ(mass(*pResource), 6.0f);

  auto pCopy = m_pManager->copyResource(pResource);
  EXPECT_TRUE(pCopy->getPath().empty());
  EXPECT_EQ(pCopy->getBaseline(), nullptr);
  EXPECT_FLOAT_EQ(mass(*pCopy), 6.0f);
  setMass(*pCopy, 1.0f);
  EXPECT_FLOAT_EQ(mass(*pResource), 6.0f);
}

TEST_F(DynamicDataResourceTest, ManagerShutdownNamesResourcesStillInUse) {
  const std::string sPath = writeFile("wing.part", R"({"mass": 4})");
  auto pResource = m_pManager->loadResource(sPath, nullptr);
  m_pManager.reset();
  EXPECT_TRUE(m_log.contains("DynamicDataResource still in use, path =" + sPath));
  EXPECT_FLOAT_EQ(mass(*pResource), 4.0f); // the holder's reference stays usable
}

} // namespace dynamic_data_resource_test
