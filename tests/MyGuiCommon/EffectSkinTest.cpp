// The effect sub-skin: the states it reads from a skin, the effect it makes and keeps, where it
// places and clips it, and when it plays: only while the widget is shown, not scrolled out of its
// parent entirely and, for effects that show an item, once the item is given.
#include "MyGuiCommon/EffectSkin.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EffectWidget.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "gui/GuiHelpersCommon.h"
#include "support/EffectTestSupport.h"

#include <glm/gtc/quaternion.hpp>

#include <sstream>

namespace effect_skin_test {

namespace {

// Loads a small set of skins and a manager with two defined effects, so a test can create a widget
// by skin name, reach its sub-skin through findEffectSkin and compare the state, the effect and
// the playing flag with the XML it came from. Effects are looked at through raw pointers. The
// pointer staying the same or changing is how the tests tell an effect that was kept from one that
// was made anew.
class EffectSkinTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    // The list type is spelled out because make_unique cannot deduce a braced list. The skin
    // states and the tests use no effect name beyond these two.
    m_pEffects = std::make_unique<DefinedEffectManager>(
        std::initializer_list<const char*>{"Gui - Sparkle", "Gui - Other"});
    std::string sSkins;
    // m_vecSkins is initialised with the fixture object, so it is filled before SetUp runs
    // although it is declared further down. The second string of a pair is pasted in as raw XML
    // attributes, so it must carry its own escaped quotes.
    for (const auto& [szName, szState] : m_vecSkins)
      sSkins +=
          std::string("<Resource type=\"ResourceSkin\" name=\"") + szName +
          "\" size=\"16 16\">\n  <BasisSkin type=\"EffectSkin\" offset=\"0 0 16 16\" align=\"Stretch\">\n"
          "    <State name=\"normal\" " +
          szState + "/>\n  </BasisSkin>\n</Resource>\n";
    const std::string sXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MyGUI type=\"Resource\" version=\"1.1\">\n" + sSkins +
        "</MyGUI>\n";
    MyGUI::xml::Document document;
    std::istringstream stream(sXml);
    ASSERT_TRUE(document.open(stream)) << document.getLastError();
    MyGUI::ResourceManager::getInstance().loadFromXmlNode(document.getRoot(), "", MyGUI::Version(1, 1));
  }
  // Widgets go first because their sub-skins hold effects. The effect manager follows, and the GUI
  // they all ran in is torn down last.
  void TearDown() override {
    MyGUI::Gui::getInstance().destroyAllChildWidget();
    m_pEffects.reset();
    EditorGuiFixture::TearDown();
  }
  // With a parent the coordinates count from the parent's corner. Without one the widget becomes a
  // root on the "Main" layer and they are GUI coordinates.
  MyGUI::Widget* widget(const char* szSkin, const MyGUI::IntCoord& coord = {100, 100, 80, 60},
                        MyGUI::Widget* pParent = nullptr) {
    if (pParent != nullptr) return pParent->createWidget<MyGUI::Widget>(szSkin, coord, MyGUI::Align::Default);
    return MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(szSkin, coord, MyGUI::Align::Default,
                                                                 "Main");
  }

  // The entries cover the parsing edges: an offset that is no number falls back to 0 0, "True" and
  // "true" both set the flag, "yes" leaves it false, and a missing scale reads as 1. NoEffect has
  // a state that names no effect at all.
  const std::vector<std::pair<const char*, const char*>> m_vecSkins{
      {"Sparkle", "effect=\"Gui - Sparkle\" offset=\"3 4\" scale=\"2\" eulerXYZ=\"0 90 0\""},
      {"SparkleDefaults", "effect=\"Gui - Sparkle\" offset=\"x\""},
      {"SparkleItem", "effect=\"Gui - Sparkle\" requiresUuid=\"True\" depth=\"0.5\""},
      {"SparkleGivenItem",
       "effect=\"Gui - Sparkle\" requiresUuid=\"true\" uuid=\"6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b\""},
      {"SparkleOddFlag", "effect=\"Gui - Sparkle\" requiresUuid=\"yes\""},
      {"NoEffect", "offset=\"1 1\""},
  };
  // A skin whose "floating" state shows an item and whose first state shows nothing, as the
  // shipped item slots are.
  void addItemSkin() {
    // "normal" comes first and is the state a new widget starts in, so a widget with this skin has
    // no effect until its state is changed to "floating".
    const std::string sXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MyGUI type=\"Resource\" version=\"1.1\">\n"
        "<Resource type=\"ResourceSkin\" name=\"ItemSlot\" size=\"16 16\">\n"
        "  <BasisSkin type=\"EffectSkin\" offset=\"0 0 16 16\" align=\"Stretch\">\n"
        "    <State name=\"normal\"/>\n"
        "    <State name=\"floating\" effect=\"Gui - Sparkle\" requiresUuid=\"true\"/>\n"
        "  </BasisSkin>\n</Resource>\n</MyGUI>\n";
    MyGUI::xml::Document document;
    std::istringstream stream(sXml);
    ASSERT_TRUE(document.open(stream)) << document.getLastError();
    MyGUI::ResourceManager::getInstance().loadFromXmlNode(document.getRoot(), "", MyGUI::Version(1, 1));
  }
  std::unique_ptr<DefinedEffectManager> m_pEffects;
};

TEST_F(EffectSkinTest, StatesReadTheirAttributes) {
  // bUuid says whether the state itself carries an item, while bRequires says whether the effect
  // has to wait for one. SparkleGivenItem sets both.
  struct Case {
    const char* szSkin;
    int32_t iX, iY;
    float fScale, fDepth;
    bool bRequires, bRotated, bUuid;
  };
  const Case arrCases[] = {
      {"Sparkle", 3, 4, 2.0f, 0.0f, false, true, false},
      {"SparkleDefaults", 0, 0, 1.0f, 0.0f, false, false, false},
      {"SparkleItem", 0, 0, 1.0f, 0.5f, true, false, false},
      {"SparkleGivenItem", 0, 0, 1.0f, 0.0f, true, false, true},
      {"SparkleOddFlag", 0, 0, 1.0f, 0.0f, false, false, false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szSkin);
    EffectSkin* pSkin = findEffectSkin(widget(c.szSkin));
    ASSERT_NE(pSkin, nullptr);
    const EffectSkinStateInfo* pState = pSkin->getState();
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->mSkinName, c.szSkin);
    EXPECT_EQ(pState->mEffectName, "Gui - Sparkle");
    EXPECT_EQ(pState->mOffsetX, c.iX);
    EXPECT_EQ(pState->mOffsetY, c.iY);
    EXPECT_FLOAT_EQ(pState->mScale, c.fScale);
    EXPECT_FLOAT_EQ(pState->mDepth, c.fDepth);
    EXPECT_EQ(pState->mRequiresUuid, c.bRequires);
    EXPECT_EQ(pState->mUuid.isNil(), !c.bUuid);
    const Quat expected =
        c.bRotated ? Quat(glm::radians(Vec3(0.0f, 90.0f, 0.0f))) : Quat(1.0f, 0.0f, 0.0f, 0.0f);
    // A quaternion and its negation are the same rotation, so the absolute dot product is compared
    // with 1. An unrotated state checked against the 90 degree turn would give cos 45°, about
    // 0.71, and fail.
    EXPECT_NEAR(std::abs(glm::dot(pState->mRotation, expected)), 1.0f, 1e-5f);
  }
}

// Follows one widget through placement, a move and three state changes. The steps build on each
// other: every new state is a copy of the one before with a single field altered, so a changed
// result can be put down to that field.
TEST_F(EffectSkinTest, TheEffectIsPlacedAtTheWidgetClippedToItAndScaled) {
  MyGUI::Widget* pWidget = widget("Sparkle");
  EffectSkin* pSkin = findEffectSkin(pWidget);
  ASSERT_NE(pSkin, nullptr);
  Effect* pEffect = pSkin->getEffect();
  ASSERT_NE(pEffect, nullptr);
  EXPECT_EQ(pEffect->getName(), "Gui - Sparkle");
  EXPECT_TRUE(pEffect->isPlaying()) << "shown, inside its parent, no item needed";
  EXPECT_EQ(pEffect->getScale(), Vec3(2.0f));
  const Vec3 centre = GuiHelpersCommon::getWidgetEffectPosition(100, 100, 80, 60);
  // Converts GUI pixels to effect units, with the GUI height spanning 9 units. At a height of 900
  // a pixel would be 0.01, and the skin's offset "3 4" would shift the effect by 0.03 in x and
  // -0.04 in z.
  const float s = 9.0f / float(m_gui.getGuiHeight());
  EXPECT_NEAR(pEffect->getPosition().x, centre.x + 3.0f * s, 1e-5f);
  EXPECT_NEAR(pEffect->getPosition().y, centre.y, 1e-5f);
  // GUI y grows downwards while the effect's z shrinks in that direction, so the vertical offset
  // is subtracted. It goes to z, and the effect's y stays that of the centre.
  EXPECT_NEAR(pEffect->getPosition().z, centre.z - 4.0f * s, 1e-5f);
  const auto scissor = pEffect->getParameters().find(nameHash("scissor"));
  ASSERT_NE(scissor, pEffect->getParameters().end());
  // The scissor holds edges, not a size: left 100, top 100, right 100 + 80 = 180, bottom 100 + 60
  // = 160.
  EXPECT_TRUE(scissor->second.equals(ParamValue::makeUVec4(100, 100, 180, 160)));

  // The same effect name again keeps the effect; another name makes a new one.
  pWidget->setPosition(200, 150);
  // No state is set between the move and this check, so moving the widget alone has to update the
  // effect already made.
  EXPECT_NEAR(pEffect->getPosition().x,
              GuiHelpersCommon::getWidgetEffectPosition(200, 150, 80, 60).x + 3.0f * s, 1e-5f)
      << "the effect follows its widget";
  EffectSkinStateInfo same = *pSkin->getState();
  same.mScale = 3.0f;
  pSkin->setStateData(&same);
  // Only the scale differs, so the effect is adjusted in place. Making a new one here would
  // restart it whenever a state changed.
  EXPECT_EQ(pSkin->getEffect(), pEffect);
  EXPECT_EQ(pEffect->getScale(), Vec3(3.0f));
  EffectSkinStateInfo other = same;
  other.mEffectName = "Gui - Other";
  pSkin->setStateData(&other);
  ASSERT_NE(pSkin->getEffect(), nullptr);
  EXPECT_NE(pSkin->getEffect(), pEffect);
  EXPECT_EQ(pSkin->getEffect()->getName(), "Gui - Other");
  EffectSkinStateInfo none = other;
  none.mEffectName.clear();
  pSkin->setStateData(&none);
  EXPECT_EQ(pSkin->getEffect(), nullptr) << "a state without an effect drops it";
  EXPECT_EQ(findEffectSkin(widget("NoEffect"))->getEffect(), nullptr);
}

// Takes the conditions for playing one at a time, with the others met, so a failure points to the
// condition that broke.
TEST_F(EffectSkinTest, ItPlaysOnlyWhileShownInsideItsParentAndGivenItsItem) {
  EffectSkin* pWaiting = findEffectSkin(widget("SparkleItem"));
  ASSERT_NE(pWaiting->getEffect(), nullptr) << "made at once";
  EXPECT_FALSE(pWaiting->getEffect()->isPlaying()) << "it needs its item first";
  // Giving the item starts the effect that is already there; no state change is needed.
  pWaiting->setUuid(Uuid::fromString("6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b"));
  EXPECT_TRUE(pWaiting->getEffect()->isPlaying());
  EXPECT_TRUE(findEffectSkin(widget("SparkleGivenItem"))->getEffect()->isPlaying()) << "the state gave it";

  MyGUI::Widget* pWidget = widget("Sparkle");
  Effect* pEffect = findEffectSkin(pWidget)->getEffect();
  pWidget->setVisible(false);
  EXPECT_FALSE(pEffect->isPlaying()) << "hiding stops it";
  pWidget->setVisible(true);
  EXPECT_TRUE(pEffect->isPlaying()) << "showing starts it again";

  MyGUI::Widget* pParent = widget("PanelEmpty", {400, 100, 100, 100});
  MyGUI::Widget* pChild = widget("Sparkle", {10, 10, 40, 40}, pParent);
  EffectSkin* pChildSkin = findEffectSkin(pChild);
  EXPECT_TRUE(pChildSkin->getEffect()->isPlaying());
  // The parent is 100 wide. At x 150 the child begins past its right edge and nothing shows. At x
  // 80, further down, it covers 80 to 120, so 20 pixels remain inside and the effect plays again.
  pChild->setPosition(150, 10);
  EXPECT_TRUE(pChildSkin->isOutside());
  EXPECT_FALSE(pChildSkin->getEffect()->isPlaying()) << "scrolled out of its parent entirely";
  pChild->setPosition(80, 10);
  EXPECT_FALSE(pChildSkin->isOutside()) << "partly inside";
  EXPECT_TRUE(pChildSkin->getEffect()->isPlaying());
}

// Here the item goes through the widget instead of straight to the sub-skin. The order of setUuid
// and setEffectState matters, and a different item applies the skin again.
TEST_F(EffectSkinTest, AnEffectWidgetPlaysItsStatesEffectOnceGivenItsItemAndStartsAfreshForAnother) {
  addItemSkin();
  const Uuid first = Uuid::fromString("6a3d9b8e-2f1c-4f6e-9a4b-0c1d2e3f4a5b");
  const Uuid second = Uuid::fromString("0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9");
  auto* pWidget = MyGUI::Gui::getInstance().createWidget<EffectWidget>(
      "ItemSlot", MyGUI::IntCoord(100, 100, 80, 60), MyGUI::Align::Default, "Main");
  EXPECT_EQ(findEffectSkin(pWidget)->getEffect(), nullptr) << "the first state names no effect";
  pWidget->setUuid(first);
  // The state change makes the effect but does not hand it the item the widget was given earlier,
  // so it waits until setUuid is called again.
  pWidget->setEffectState("floating");
  Effect* pEffect = findEffectSkin(pWidget)->getEffect();
  ASSERT_NE(pEffect, nullptr);
  EXPECT_FALSE(pEffect->isPlaying()) << "the item was given before the state had an effect";
  pWidget->setUuid(Uuid());
  EXPECT_FALSE(pEffect->isPlaying()) << "the nil uuid changes nothing";
  pWidget->setUuid(first);
  EXPECT_TRUE(pEffect->isPlaying());
  // The fallback is the nil uuid, so a parameter that was never set cannot pass for the item.
  EXPECT_EQ(GetUuidParameter(pEffect->getParameters(), nameHash("uuid"), Uuid(), 0), first);

  pWidget->setUuid(first);
  EXPECT_EQ(findEffectSkin(pWidget)->getEffect(), pEffect) << "the same item keeps the effect";
  EXPECT_FALSE(pEffect->isDestroyed());

  pWidget->setUuid(second);
  // Looked up again because applying the skin replaces the sub-skin; a pointer taken before
  // setUuid(second) must not be used after it.
  EffectSkin* pSkin = findEffectSkin(pWidget);
  ASSERT_NE(pSkin, nullptr);
  ASSERT_NE(pSkin->getEffect(), nullptr) << "the widget's state survives the skin applied again";
  EXPECT_NE(pSkin->getEffect(), pEffect) << "another item starts a new effect";
  // Reads the old effect through the pointer kept from before, so it relies on an ended effect
  // still being in memory when setUuid returns.
  EXPECT_TRUE(pEffect->isDestroyed()) << "the old item's effect ends";
  EXPECT_TRUE(pSkin->getEffect()->isPlaying());
  EXPECT_EQ(GetUuidParameter(pSkin->getEffect()->getParameters(), nameHash("uuid"), Uuid(), 0), second);
  EXPECT_EQ(pWidget->getEffectState(), "floating");
  // Applying the skin again must replace the child that shows the picture. Adding another beside
  // it would raise the count to 2.
  EXPECT_EQ(pWidget->getChildCount(), 1u) << "one picture, also after the skin was applied again";

  pWidget->setVisible(false);
  EXPECT_FALSE(pSkin->getEffect()->isPlaying()) << "hiding the widget stops it";
  pWidget->setVisible(true);
  EXPECT_TRUE(pSkin->getEffect()->isPlaying());
  pWidget->setEffectState("normal");
  EXPECT_EQ(findEffectSkin(pWidget)->getEffect(), nullptr) << "a state without an effect ends it";
}

} // namespace

} // namespace effect_skin_test
