#pragma once
// Drives the Plotsmith program in the test's own process: its real window on the offscreen video
// driver, a list of steps each waiting for what the one before it must have done (so any machine
// speed passes), and the drawn frame read back.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/StartupDirectories.h"
#include "renderer/Renderer.h"
#include "support/BackBufferReadBack.h"
#include "support/EditorViewPixels.h"
#include "support/StartCache.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace plotsmith_driver {

struct Shot {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  bool valid() const { return !vecPixels.empty(); }
  // The share of the rectangle's pixels that the test accepts.
  template <typename Test> double share(const MyGUI::IntCoord& c, Test test) const {
    if (!valid()) return 0.0;
    int iTaken = 0, iAll = 0;
    for (int y = std::max(0, c.top); y < std::min(int(uHeight), c.top + c.height); ++y)
      for (int x = std::max(0, c.left); x < std::min(int(uWidth), c.left + c.width); ++x) {
        const uint8_t* p = &vecPixels[(size_t(y) * uWidth + size_t(x)) * 4];
        iTaken += test(int(p[0]), int(p[1]), int(p[2])) ? 1 : 0;
        ++iAll;
      }
    return iAll != 0 ? double(iTaken) / iAll : 0.0;
  }
  // The share of a widget's pixels that the test accepts.
  template <typename Test> double share(const MyGUI::Widget* pWidget, Test test) const {
    return pWidget != nullptr ? share(pWidget->getAbsoluteCoord(), test) : 0.0;
  }
};

inline Shot readShot(PlotsmithStandalone& program) {
  Shot shot;
  rend::Renderer* pRenderer = program.getBootstrap().getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr || pDevice->getGpuDevice() == nullptr || !pDevice->getBackBuffer()) return shot;
  shot.uWidth = pDevice->getBackBuffer()->getDesc().uWidth;
  shot.uHeight = pDevice->getBackBuffer()->getDesc().uHeight;
  shot.vecPixels = readBackBuffer(*pDevice);
  return shot;
}

// With RIGWORK_TEST_SHOTS set, the frame is kept there as a picture to look at.
inline void keepShot(const Shot& shot, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || !shot.valid()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << shot.uWidth << " " << shot.uHeight << "\n255\n";
  for (size_t i = 0; i < shot.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&shot.vecPixels[i]), 3);
}

inline bool bright(int r, int g, int b) { return r + g + b > 450; }

using ::pixelOf;

// The editor's entities of one kind, in the manager's order.
inline std::vector<plotsmith::Entity> entitiesOfKind(plotsmith::Plotsmith& core,
                                                     plotsmith::EntityTypeId kind) {
  std::vector<plotsmith::Entity> vec;
  for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
    if (entity.type->getTypeId() == kind) vec.push_back(entity);
  return vec;
}

// The shell built and drawn, its menu bar shown: where a run over the editor's windows starts.
// The visible cells of a cell layout (the ground material window's), top to bottom, left to right.
inline std::vector<MyGUI::Widget*> cellsOf(const WidgetLayout& layout) {
  std::vector<MyGUI::Widget*> vecCells;
  for (const auto& [uId, row] : layout.getRows())
    if (MyGUI::Widget* pTile = row.get("tbox"); row.used && pTile != nullptr && pTile->getInheritedVisible())
      vecCells.push_back(pTile);
  std::sort(vecCells.begin(), vecCells.end(), [](const MyGUI::Widget* a, const MyGUI::Widget* b) {
    return a->getAbsoluteTop() != b->getAbsoluteTop() ? a->getAbsoluteTop() < b->getAbsoluteTop()
                                                      : a->getAbsoluteLeft() < b->getAbsoluteLeft();
  });
  return vecCells;
}

inline bool shellDrawn(PlotsmithStandalone& app) {
  return app.getCore() != nullptr && app.getCore()->m_pInterface->isBuilt() && app.getRenderedFrames() > 10 &&
         menu_driver::visible("File") != nullptr;
}

// The first act on the drawn shell: the window takes the keys and the help panel goes.
inline plotsmith::Plotsmith& takeShell(PlotsmithStandalone& app) {
  menu_driver::focus();
  plotsmith::Plotsmith& core = *app.getCore();
  if (core.getHelp().isOn()) core.getHelp().toggle();
  return core;
}

// The button of the shown properties row whose label is sLabel, or null.
inline MyGUI::Widget* rowButton(plotsmith::Plotsmith& core, const std::string& sLabel) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    MyGUI::Widget* pButton = row.get("button");
    if (row.used && pText != nullptr && pText->getCaption() == sLabel && pButton != nullptr &&
        pButton->getInheritedVisible())
      return pButton;
  }
  return nullptr;
}

// The shown button of the properties panel whose caption is sCaption, or null.
inline EditorButton* panelButton(plotsmith::Plotsmith& core, const std::string& sCaption) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pButton = dynamic_cast<EditorButton*>(row.get("button"));
    if (row.used && pButton != nullptr && pButton->mText != nullptr &&
        pButton->mText->getCaption() == sCaption && pButton->getInheritedVisible())
      return pButton;
  }
  return nullptr;
}

// True when the widget lies within the properties panel's view; otherwise a turn of the wheel over
// the panel towards it (the rows run past the panel's foot), to be asked again next frame.
inline bool inPanelView(plotsmith::Plotsmith& core, const MyGUI::Widget* pWidget) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr || pWidget == nullptr) return false;
  const MyGUI::IntRect view = pLayout->getView()->getAbsoluteRect();
  const MyGUI::IntRect rect = pWidget->getAbsoluteRect();
  if (rect.top >= view.top && rect.bottom <= view.bottom) return true;
  menu_driver::moveTo(view.left + 20, (view.top + view.bottom) / 2);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = rect.bottom > view.bottom ? -1 : 1;
  menu_driver::push(wheel);
  return false;
}

// The captions of a panel's shown rows that are wider than the box they are drawn in (labels, and
// the captions of the row buttons), each with its two widths.
// A panel hidden for now (the colour buttons) is measured as it will be drawn.
inline std::vector<std::string> cutCaptions(const WidgetLayout* pLayout, bool bShownOnly) {
  std::vector<std::string> vecCut;
  if (pLayout == nullptr) return vecCut;
  const auto check = [&](MyGUI::TextBox* pText) {
    if (pText == nullptr || (bShownOnly && !pText->getInheritedVisible()) || pText->getCaption().empty())
      return;
    const int iText = pText->getTextSize().width, iBox = pText->getTextRegion().width;
    if (iText > iBox)
      vecCut.push_back(pText->getCaption().asUTF8() + " " + std::to_string(iText) + ">" +
                       std::to_string(iBox));
  };
  for (const auto& [uId, row] : pLayout->getRows()) {
    if (!row.used) continue;
    if (MyGUI::Widget* pText = row.get("text")) check(pText->castType<MyGUI::TextBox>(false));
    if (MyGUI::Widget* pButton = row.get("button"))
      if (auto* pEditorButton = pButton->castType<EditorButton>(false)) check(pEditorButton->mText);
  }
  return vecCut;
}

// A click in the middle of the widget.
inline void clickWidget(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint point = menu_driver::middle(pWidget);
  menu_driver::click(point.left, point.top);
}

// The tile's history holds at least uStates states, the last one current, and no undo state is
// still to be taken.
inline bool settled(plotsmith::Plotsmith& core, size_t uStates) {
  const plotsmith::Tile& tile = core.getTile();
  return tile.getHistory().size() >= uStates && tile.getCurrent() + 1 == tile.getHistory().size() &&
         !core.m_changes.bUndoSnapshotRequested;
}

// Gives the asset kind an asset of the test's own, "painted rock" (drawn as the shipped rock) with
// the default colours of the JSON object given, from a set in the folder under the data key;
// false when the key is refused.
inline bool loadPaintedRock(plotsmith::Plotsmith& core, const std::filesystem::path& folder,
                            const std::string& sKey, const Uuid& uuid, const std::string& sDefaultColours) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "set.json") << R"({"assetListRenderable": [{"uuid": ")" + uuid.toString() +
                                            R"(", "name": "painted rock",
      "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend", "defaultColors": )" +
                                            sDefaultColours + "}]}";
  std::ofstream(folder / "list.json") << R"({"assetSetList": [{"assetSet": ")" + sKey + R"(/set.json"}]})";
  if (!DirectoryManager::addKey(sKey, folder.string())) return false;
  core.m_pEntities->getEntityType<plotsmith::AssetEntityType>()->loadAssetSetList(sKey + "/list.json");
  return true;
}

// Presses the left button over the point and moves off it as a hand starts a drag: a small step,
// then one far enough for the widget under it to take the drag.
inline void beginDrag(const MyGUI::IntPoint& at) {
  menu_driver::moveTo(at.left, at.top);
  menu_driver::button(at.left, at.top, true);
  menu_driver::moveTo(at.left + 4, at.top - 6);
  menu_driver::moveTo(at.left + 8, at.top - 40);
}

inline void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// The edit box of a row of the layout whose label reads sLabel ("edit" of a text row, "edit1" the
// first box of a number row).
inline MyGUI::Widget* rowBox(const WidgetLayout* pLayout, const std::string& sLabel,
                             const std::string& sBox) {
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    if (pText != nullptr && pText->getCaption() == sLabel) return row.get(sBox);
  }
  return nullptr;
}

// A click into the box: it takes the key focus at the end of the frame.
inline void clickInto(MyGUI::Widget* pBox) {
  const MyGUI::IntPoint point = menu_driver::middle(pBox);
  menu_driver::click(point.left, point.top);
}

inline bool hasKeyFocus(const MyGUI::Widget* pBox) {
  return pBox != nullptr && MyGUI::InputManager::getInstance().getKeyFocusWidget() == pBox;
}

// Replaces the focused box's text as a user does: its text erased, the new text typed and Enter.
inline void typeInFocus(const std::string& sText) {
  menu_driver::tap(SDL_SCANCODE_END, SDLK_END);
  for (int i = 0; i < 24; ++i)
    menu_driver::tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  menu_driver::type(sText);
  menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
}

// The program over a user folder of its own; runSteps starts it, walks the steps and quits.
class ProgramSteps : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    const std::filesystem::path data = szData;
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", data.parent_path().c_str(), 1);
    // The folders are read from the environment once a process: each test names its own.
    setStartupLocations(StartupLocations::fromEnvironment());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
  }
  void TearDown() override {
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }

  struct Step {
    const char* szName;
    std::function<bool(PlotsmithStandalone&)> ready;
    std::function<void(PlotsmithStandalone&)> act;
  };

  void runSteps(const std::vector<Step>& vecSteps, const std::vector<std::string>& vecArguments = {}) {
    cxxopts::Options options = plotsmith_program::makeOptions();
    const cxxopts::ParseResult result =
        CommandLineUtil::parseArguments(plotsmith_program::kProgramName, options, vecArguments);
    PlotsmithStandalone program;
    size_t uStep = 0;
    program.m_onFrameDrawn = [&](PlotsmithStandalone& app) {
      if (app.getRenderedFrames() > 2500 || uStep == vecSteps.size()) {
        pushQuit();
        return;
      }
      if (vecSteps[uStep].ready(app)) {
        // The steps passed show in the test's output, so a stalled run names where it waits.
        std::fprintf(stderr, "step passed: %s (frame %llu)\n", vecSteps[uStep].szName,
                     static_cast<unsigned long long>(app.getRenderedFrames()));
        vecSteps[uStep].act(app);
        ++uStep;
      }
    };
    EXPECT_EQ(program.run(result), 0);
    EXPECT_EQ(uStep, vecSteps.size())
        << "stopped before: " << (uStep < vecSteps.size() ? vecSteps[uStep].szName : "");
  }

  TempDir m_dir;
};

} // namespace plotsmith_driver
