// The local player's tool box: which implementation is current after each held item, which tools
// it activates and deactivates on the way, and a current tool whose tool was destroyed, which is
// left as it is until a tool replaces it.
#include "Boltvale/player/ToolBox.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool_box_test {

namespace {

const Uuid kKind = Uuid::fromString("e0000000-0000-4000-8000-0000000000b0");
const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-0000000000b1");
constexpr int32_t kMe = 5;

// Notes its activations as "+id" and deactivations as "-id".
class NotingTool : public ClientTool {
public:
  explicit NotingTool(std::vector<std::string>& vecNotes) : m_vecNotes(vecNotes) {}
  void activate() override {
    ClientTool::activate();
    m_vecNotes.push_back("+" + std::to_string(getTool()->getId()));
  }
  void deactivate() override {
    ClientTool::deactivate();
    m_vecNotes.push_back("-" + (getTool() ? std::to_string(getTool()->getId()) : std::string("gone")));
  }
  std::vector<std::string>& m_vecNotes;
};

// The local player, and a tool manager whose tools of the kind note into vecNotes; tools of the
// given owners by id.
struct ToolBoxWorld {
  explicit ToolBoxWorld(std::initializer_list<std::pair<uint32_t, int32_t>> tools) {
    ToolDefinition definition;
    definition.uuid = kKind;
    m_tools.addToolDefinition(definition);
    m_tools.registerToolFactory(kKind, [this] { return std::make_shared<NotingTool>(m_vecNotes); });
    for (const auto& [uId, iOwner] : tools) {
      auto pTool = std::make_shared<Tool>(uId, kKind);
      pTool->setPlayerId(iOwner);
      m_tools.addTool(pTool);
    }
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  ToolManager m_tools;
  std::vector<std::string> m_vecNotes;
  MyPlayer m_me{kMe};
};

} // namespace

TEST(ToolBox, EachHeldItemMakesItsToolCurrentAndTheOneBeforeStopsBeingSo) {
  LogCapture log(LogCapture::Asserts::Apart);
  ToolBoxWorld world({{80u, kMe}, {81u, kMe}});
  ToolManager& tools = world.m_tools;
  std::vector<std::string>& vecNotes = world.m_vecNotes;
  struct Step {
    const char* szName;
    Uuid item;
    uint32_t uInstance;
    int32_t iCurrent; // the current tool's id, -1 for none
    std::vector<std::string> vecNotes;
  };
  const Step steps[] = {
      {"a tool", kKind, 80, 80, {"+80"}},
      {"the same tool again", kKind, 80, 80, {"-80", "+80"}},
      {"another tool", kKind, 81, 81, {"-80", "+81"}},
      {"a block", kBlock, 0xFFFFFFFFu, -1, {"-81"}},
      {"the block again", kBlock, 0xFFFFFFFFu, -1, {}},
      {"a tool id no tool has", kKind, 99, -1, {}},
      {"the tool", kKind, 81, 81, {"+81"}},
  };
  ToolBox box;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    vecNotes.clear();
    box.setTool(step.item, step.uInstance);
    const std::shared_ptr<Tool> pCurrent = box.getCurrent() ? box.getCurrent()->getTool() : nullptr;
    EXPECT_EQ(pCurrent ? int32_t(pCurrent->getId()) : -1, step.iCurrent);
    EXPECT_TRUE(!box.getCurrent() || box.getCurrent()->isActive());
    EXPECT_EQ(vecNotes, step.vecNotes);
  }
  // The current tool's tool destroyed: a block leaves it current, untouched (no deactivate on a
  // tool that is gone); a tool then replaces it.
  const std::shared_ptr<ClientTool> pStale = box.getCurrent();
  tools.getToolById(81)->setWantsDestroy();
  vecNotes.clear();
  box.setTool(kBlock, 0xFFFFFFFFu);
  EXPECT_EQ(box.getCurrent(), pStale);
  EXPECT_FALSE(box.isCurrentLive());
  EXPECT_TRUE(vecNotes.empty());
  box.setTool(kKind, 80);
  EXPECT_EQ(vecNotes, std::vector<std::string>{"+80"});
  EXPECT_TRUE(log.asserts().empty());
}

// A tool of another player is the player's own mistake: reported, and still made current.
TEST(ToolBox, AToolOfAnotherPlayerIsReportedAndTakenAnyway) {
  LogCapture log(LogCapture::Asserts::Apart);
  ToolBoxWorld world({{82u, kMe + 1}});
  ToolBox box;
  box.setTool(kKind, 82);
  ASSERT_NE(box.getCurrent(), nullptr);
  EXPECT_TRUE(box.getCurrent()->isActive());
  ASSERT_EQ(log.asserts().size(), 1u);
}

} // namespace tool_box_test
