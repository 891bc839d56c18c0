// The inventory points the item-picture lookups of the item grids and of the effect widgets at its
// own icons while it lives, and gives back what it found there when it goes: a program that had
// lookups of its own (the editor, another window) finds them again, and a lookup taken over since
// by someone else stays theirs.
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "HeadlessGameGui.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "MyGuiCommon/EffectWidget.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace inventory_picture_sources_test {

namespace {

using Lookup = std::function<std::string(const Uuid&)>;

Lookup answering(const std::string& sAnswer) {
  return [sAnswer](const Uuid&) { return sAnswer; };
}

// What a lookup answers, or "(none)" when there is none.
std::string ask(const Lookup& lookup) {
  return lookup ? lookup(Uuid::fromString("00000000-0000-4000-8000-000000000001")) : "(none)";
}

class InventoryPictureSources : public HeadlessGameGui {
protected:
  void SetUp() override {
    startGui();
    if (HasFatalFailure()) return;
    m_savedIcon = ShapeGridGui::iconSource();
    m_savedPicture = EffectWidget::pictureSource();
  }
  void TearDown() override {
    ShapeGridGui::iconSource() = m_savedIcon;
    EffectWidget::pictureSource() = m_savedPicture;
    stopGui();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  Lookup m_savedIcon, m_savedPicture;
};

TEST_F(InventoryPictureSources, TheInventoryGivesBackTheLookupsItFound) {
  enum class End { ShutDown, Destroyed, NeverStartedShutDown, ShutDownAfterAnotherTookTheIcons };
  struct Case {
    const char* szName;
    End eEnd;
    const char* szIconAfter;
    const char* szPictureAfter;
  };
  const Case arrCases[] = {
      {"started, then shut down", End::ShutDown, "earlier icon", "earlier picture"},
      {"started, then destroyed without a shutdown", End::Destroyed, "earlier icon", "earlier picture"},
      {"shut down without having started", End::NeverStartedShutDown, "earlier icon", "earlier picture"},
      {"another took the grids' lookup after the start", End::ShutDownAfterAnotherTookTheIcons, "later icon",
       "earlier picture"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ShapeGridGui::iconSource() = answering("earlier icon");
    EffectWidget::pictureSource() = answering("earlier picture");
    auto pInventory = std::make_unique<InventoryGui>();
    if (c.eEnd != End::NeverStartedShutDown) {
      pInventory->initialize();
      ASSERT_NE(pInventory->getHotbarPanel(), nullptr);
      // While it lives the pictures are its own.
      EXPECT_NE(ask(ShapeGridGui::iconSource()), "earlier icon");
      EXPECT_NE(ask(EffectWidget::pictureSource()), "earlier picture");
    }
    if (c.eEnd == End::ShutDownAfterAnotherTookTheIcons) ShapeGridGui::iconSource() = answering("later icon");
    if (c.eEnd != End::Destroyed) pInventory->shutdown();
    pInventory.reset();
    EXPECT_EQ(ask(ShapeGridGui::iconSource()), c.szIconAfter);
    EXPECT_EQ(ask(EffectWidget::pictureSource()), c.szPictureAfter);
  }
}

} // namespace

} // namespace inventory_picture_sources_test
