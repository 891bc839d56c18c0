// A scripted part's containers from a blueprint: made on the host when the part is registered
// (each under its index, the first of an index winning), written back into the part's blueprint
// object, refused one by one when malformed, and going with the part.
#include "PartFixture.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <string>

using namespace parttest;

namespace {

const char* const kItem = "a0a0a0a0-1111-4222-8333-444455556666";

class ScriptContainers : public PartTest {
protected:
  // As an import makes it: read from the blueprint, then registered.
  std::shared_ptr<ScriptController> scripted(const std::string& sBlueprint) {
    auto pScript = make<ScriptController>(m_uNext++, false);
    host(*pScript);
    Json::Value blueprint;
    EXPECT_TRUE(Json::Reader().parse(sBlueprint, blueprint)) << sBlueprint;
    pScript->readJson(blueprint, 1, 0);
    m_creations.addController(pScript->getId(), pScript);
    return pScript;
  }
  // The container lines (a part without a script also logs that it has none).
  size_t containerErrors() const {
    size_t n = 0;
    for (const std::string& sLine : m_log.errors())
      n += sLine.find("Scripted part ") != std::string::npos;
    return n;
  }
  Container* containerAt(const ScriptController& script, uint8_t uIndex) {
    auto it = script.m_mapContainers.find(uIndex);
    return it == script.m_mapContainers.end() ? nullptr : m_containers.getContainer(int32_t(it->second));
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  ContainerManager2 m_containers;
  UniqueIdProvider m_ids;
  uint32_t m_uNext = 1;
};

TEST_F(ScriptContainers, TheBlueprintsContainersAreMadeAtRegistrationAndWrittenBack) {
  const std::string sBlueprint = std::string(R"({"containers": [
      {"id": 0, "slots": 3, "stackSize": 20, "filters": [")") +
                                 kItem + R"("],
       "container": [{"uuid": ")" +
                                 kItem + R"(", "quantity": 5}]},
      {"id": 2},
      {"id": 0, "slots": 1}]})";
  auto pScript = scripted(sBlueprint);
  EXPECT_TRUE(pScript->m_jsonPendingContainers.isNull());
  ASSERT_EQ(pScript->m_mapContainers.size(), 2u) << m_log.all();
  const Container* pFirst = containerAt(*pScript, 0);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->getSize(), 3);
  EXPECT_EQ(pFirst->getStackSize(), 20);
  EXPECT_EQ(pFirst->m_vecFilters, std::vector<Uuid>{Uuid::parse(kItem)});
  EXPECT_EQ(pFirst->getSlot(0).uuid, Uuid::parse(kItem));
  EXPECT_EQ(pFirst->getSlot(0).uQuantity, 5);
  const Container* pSecond = containerAt(*pScript, 2);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pSecond->getSize(), 10) << "the defaults";
  EXPECT_EQ(pSecond->getStackSize(), 65535);
  EXPECT_EQ(pScript->getContainerId(), int32_t(pScript->m_mapContainers.at(0)));
  EXPECT_EQ(containerErrors(), 0u) << m_log.all();

  // Written back and read into a second part, the containers come again with their items.
  Json::Value object(Json::objectValue);
  pScript->writeJson(object);
  ASSERT_TRUE(object["containers"].isArray());
  auto pCopy = scripted(object.toStyledString());
  ASSERT_EQ(pCopy->m_mapContainers.size(), 2u) << m_log.all();
  const Container* pCopied = containerAt(*pCopy, 0);
  ASSERT_NE(pCopied, nullptr);
  EXPECT_NE(pCopied, pFirst);
  EXPECT_EQ(pCopied->getSize(), 3);
  EXPECT_EQ(pCopied->getStackSize(), 20);
  EXPECT_EQ(pCopied->m_vecFilters, pFirst->m_vecFilters);
  EXPECT_EQ(pCopied->getSlot(0).uQuantity, 5);
  ASSERT_NE(containerAt(*pCopy, 2), nullptr);

  // A part without containers writes null.
  Json::Value none(Json::objectValue);
  scripted("{}")->writeJson(none);
  EXPECT_TRUE(none.isMember("containers"));
  EXPECT_TRUE(none["containers"].isNull());
}

TEST_F(ScriptContainers, AMalformedContainerIsRefusedAloneWithALoggedError) {
  const std::string sItem = kItem;
  const std::string cases[] = {
      R"({"id": -1})",
      R"({"id": 1.5})",
      R"({"id": "one"})",
      R"({"slots": 0})",
      R"({"slots": 1e12})",
      R"({"stackSize": 70000})",
      R"({"filters": ["not a uuid"]})",
      R"({"filters": 3})",
      R"({"container": [{"uuid": "not a uuid", "quantity": 1}]})",
      R"({"container": [{"uuid": ")" + sItem + R"(", "quantity": -2}]})",
      R"({"stackSize": 4, "container": [{"uuid": ")" + sItem + R"(", "quantity": 5}]})",
      R"({"slots": 1, "container": [{"uuid": ")" + sItem + R"("}, {"uuid": ")" + sItem + R"("}]})",
      R"("a container")",
  };
  for (const std::string& sBad : cases) {
    SCOPED_TRACE(sBad);
    m_log.clear();
    // The good container beside it is made all the same.
    auto pScript = scripted(R"({"containers": [)" + sBad + R"(, {"id": 3}]})");
    EXPECT_EQ(pScript->m_mapContainers.count(0), 0u);
    EXPECT_NE(containerAt(*pScript, 3), nullptr);
    EXPECT_EQ(containerErrors(), 1u) << m_log.all();
  }
  m_log.clear();
  auto pScript = scripted(R"({"containers": "all of them"})");
  EXPECT_TRUE(pScript->m_mapContainers.empty());
  EXPECT_EQ(containerErrors(), 1u) << m_log.all();
}

TEST_F(ScriptContainers, TheContainersGoWithThePart) {
  auto pScript = scripted(R"({"containers": [{"id": 0}, {"id": 1}]})");
  ASSERT_EQ(pScript->m_mapContainers.size(), 2u);
  pScript->setWantsDestroy();
  for (const auto& [uIndex, uId] : pScript->m_mapContainers) {
    std::shared_ptr<Container2> pContainer = m_containers.getContainerObject(int32_t(uId));
    ASSERT_TRUE(pContainer) << int(uIndex);
    EXPECT_TRUE(pContainer->wantsDestruction()) << int(uIndex);
  }
}

} // namespace
