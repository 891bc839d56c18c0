#pragma once
// A host with a creation manager, a recording window manager and an audio manager, and helpers to
// make controllers (with their shared self) and run logic ticks in frame order.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "network/NetObjManager.h"
#include "script/LuaCallbacks.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace parttest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const BitStream& stream) {
  return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

class RecordingGui : public PartGui {
public:
  void showAlert(const std::string& sText, float fSeconds) override {
    vecAlerts.push_back({sText, fSeconds});
  }
  bool openWindow(const std::string& sLayout, uint32_t uControllerId) override {
    vecOpened.push_back({sLayout, uControllerId});
    return true;
  }
  void closeWindow(uint32_t uControllerId) override { vecClosed.push_back(uControllerId); }
  bool isWindowOpen(uint32_t uControllerId) const override {
    return std::count_if(vecOpened.begin(), vecOpened.end(), [&](const auto& e) {
             return e.second == uControllerId;
           }) > std::count(vecClosed.begin(), vecClosed.end(), uControllerId);
  }
  void setWidget(uint32_t uControllerId, const std::string& sWidget, const std::string& sProperty,
                 const Json::Value& value) override {
    if (isWindowOpen(uControllerId)) mapWidgets[sWidget + "." + sProperty] = value;
  }
  void setGridSize(uint32_t uControllerId, const std::string& sWidget, uint32_t uRows) override {
    if (isWindowOpen(uControllerId)) mapGrids[sWidget].resize(uRows);
  }
  void setGridItem(uint32_t uControllerId, const std::string& sWidget, uint32_t uRow,
                   const Json::Value& item) override {
    std::vector<Json::Value>& grid = mapGrids[sWidget];
    if (isWindowOpen(uControllerId) && uRow < grid.size()) grid[uRow] = item;
  }
  // The window's widgets as last set, by "widget.property", and its grids' rows by widget.
  std::map<std::string, Json::Value> mapWidgets;
  std::map<std::string, std::vector<Json::Value>> mapGrids;
  std::vector<std::pair<std::string, float>> vecAlerts;
  std::vector<std::pair<std::string, uint32_t>> vecOpened;
  std::vector<uint32_t> vecClosed;
};

class PartTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_rigworkPartGui = &m_gui;
    ControllerFrame::setGameTick(0);
  }
  void TearDown() override { g_rigworkPartGui = nullptr; }

  template <typename T> std::shared_ptr<T> make(uint32_t uId, bool bRegister = true) {
    auto p = std::make_shared<T>(uId);
    NetObj::setSelf(p);
    if (bRegister) m_creations.addController(uId, p);
    m_vecOrder.push_back(p);
    return p;
  }
  // A body of the creation with a shape that hosts the controller.
  std::shared_ptr<ChildShape> host(ControllerBase& controller, int32_t iBodyId = 1, int32_t iCreationId = 7) {
    std::shared_ptr<RigidBody> pBody = m_creations.getBody(iBodyId);
    if (!pBody) {
      pBody = std::make_shared<DynamicBody>(uint32_t(iBodyId));
      pBody->setWorldId(1);
      pBody->m_iCreationId = iCreationId;
      NetObj::setSelf(pBody);
      m_creations.addBody(pBody, nullptr);
    }
    auto pShape = std::make_shared<ChildShape>(m_uNextShape++, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
    controller.m_pHostShape = pShape;
    controller.m_uHostType = ControllerHost::ChildShape;
    controller.m_uHostId = pShape->getId();
    pShape->m_uControllerId = controller.getId();
    return pShape;
  }
  // Logic ticks in frame order over the controllers made so far (optionally reversed).
  void runTicks(uint32_t uTicks, bool bReversed = false) {
    std::vector<std::shared_ptr<ControllerBase>> vec(m_vecOrder.begin(), m_vecOrder.end());
    if (bReversed) std::reverse(vec.begin(), vec.end());
    m_frame.setControllers(vec);
    for (uint32_t i = 0; i < uTicks; ++i)
      m_frame.runTick();
    m_frame.frameUpdate(uTicks);
  }
  // Sends a controller's pending settings to itself as the host would read them.
  bool sendSettings(ControllerBase& controller) {
    BitStream stream;
    controller.writeSettings(stream);
    controller.clearSettingsChanged();
    return controller.readSettings(stream, 0);
  }

  NetObjManager m_netObjects; // this process hosts
  DrawnWorlds m_drawn{1};     // the parts' world is drawn
  CreationManager m_creations;
  RecordingGui m_gui;
  ControllerFrame m_frame;
  std::vector<std::shared_ptr<ControllerBase>> m_vecOrder;
  uint32_t m_uNextShape = 5000;
};

} // namespace parttest
