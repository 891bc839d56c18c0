// The handbook's first cart as a new player builds it through the window: the player opens the
// book at its first machine and reads the steps, builds the cart as the page tells it (a floor as
// wide as the lift on the lift, a driver seat and an engine, bearings on the sides with their
// wheels, the seat connected to the engine and the engine to the bearings, one side reversed, the
// lift put down elsewhere), sits in it and drives it. A page whose steps leave out what makes the
// cart drive, or build it where its wheels cannot go, fails here.
#include "CarScenario.h"

namespace first_cart_program_test {

namespace {

using namespace car_scenario;
using namespace building_driver;

// The page's text as a player reads it: its lines in order, joined by blanks.
std::string pageText() {
  std::string sText;
  std::function<void(MyGUI::Widget*)> read = [&](MyGUI::Widget* pWidget) {
    if (!pWidget->getInheritedVisible()) return;
    const std::string sName = pWidget->getName();
    if (sName == "Heading" || sName == "PageToggle") return;
    const std::string sLine = menu_driver::caption(pWidget);
    if (!sLine.empty()) sText += (sText.empty() ? "" : " ") + sLine;
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      read(pWidget->getChildAt(u));
  };
  if (MyGUI::Widget* pPage = menu_driver::visible("Page")) read(pPage);
  return sText;
}

TEST_F(CreativeScenario, TheHandbooksFirstCartBuiltAsItsPageTellsTakesItsWheelsAndDrives) {
  std::string sSteps, sDriving;
  auto heading = [] { return menu_driver::caption(menu_driver::visible("Heading")); };
  std::vector<ScenarioStep> vec;
  vec.push_back({"H opens the handbook", [](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); },
                 [](MyPlayer&) {
                   return g_rigworkInGameGuiManager->getExclusiveGui() ==
                          &g_rigworkInGameGuiManager->getHandbook();
                 }});
  // The first chapter has three pages; the third turn opens the first machine's chapter.
  for (int i = 0; i < 2; ++i)
    vec.push_back({"the Right arrow turns a page", [](MyPlayer&) { press(SDL_SCANCODE_RIGHT, SDLK_RIGHT); },
                   [i](MyPlayer&) {
                     return menu_driver::caption(menu_driver::visible("Tracker")) ==
                            std::to_string(i + 2) + "/3";
                   }});
  vec.push_back({"the Right arrow opens the first machine's page of steps",
                 [](MyPlayer&) { press(SDL_SCANCODE_RIGHT, SDLK_RIGHT); },
                 [&](MyPlayer&) {
                   if (g_rigworkInGameGuiManager->getHandbook().getChapter() != 1u ||
                       menu_driver::caption(menu_driver::visible("Tracker")) != "1/2")
                     return false;
                   sSteps = heading() + ": " + pageText();
                   return true;
                 },
                 "h158-handbook-first-cart"});
  vec.push_back({"the Right arrow turns to its page on driving",
                 [](MyPlayer&) { press(SDL_SCANCODE_RIGHT, SDLK_RIGHT); },
                 [&](MyPlayer&) {
                   if (menu_driver::caption(menu_driver::visible("Tracker")) != "2/2") return false;
                   sDriving = heading() + ": " + pageText();
                   return true;
                 }});
  vec.push_back({"H closes the book", [](MyPlayer&) { press(SDL_SCANCODE_H, SDLK_h); },
                 [](MyPlayer&) { return g_rigworkInGameGuiManager->getExclusiveGui() == nullptr; }});
  // What the page tells, played: no block of no use on the plate, all four bearings driven by
  // the engine and both of the right side reversed.
  CarBuilder car;
  car.bSpareBlock = false;
  car.buildOnTheLift(vec);
  car.wire(vec, seat, "", engine);
  for (const char* szBearing : {"L near", "L far", "R near", "R far"})
    car.wire(vec, engine, szBearing, nullptr);
  car.reverse(vec, "R near");
  car.reverse(vec, "R far");
  vec.push_back({"the cart stands on its four wheels on the lift", [](MyPlayer&) {},
                 [&](MyPlayer&) {
                   size_t uWheels = 0;
                   for (const auto& [sName, pShape] : car.mapShapes)
                     if (pShape->getUuid() == kWheel) ++uWheels;
                   for (const auto& [sName, pJoint] : car.mapBearings)
                     if (!pJoint->isComplete()) return false;
                   return uWheels == 4 && car.mapBearings.size() == 4 && seat()->getBody()->isOnLift();
                 },
                 "h158-first-cart-on-lift"});
  car.letDown(vec);
  car.sitIn(vec);
  Vec3 start(NAN);
  float fHeadingAtStart = NAN, fMostTurned = 0.0f;
  vec.push_back({"W drives the cart five metres",
                 [&](MyPlayer&) {
                   start = carPosition();
                   fHeadingAtStart = carHeading();
                   key(SDL_SCANCODE_W, SDLK_w, true);
                 },
                 [&](MyPlayer&) {
                   fMostTurned = std::max(
                       fMostTurned, std::fabs(std::remainder(carHeading() - fHeadingAtStart, 6.2831853f)));
                   return flatDistance(carPosition(), start) > 5.0f;
                 },
                 "h158-first-cart-driving", 6000});
  vec.push_back(
      {"W comes up", [](MyPlayer&) { key(SDL_SCANCODE_W, SDLK_w, false); }, [](MyPlayer&) { return true; }});
  car.standUp(vec);
  EXPECT_EQ(scenario("First cart", vec, {}), 0);
  EXPECT_TRUE(m_sFailed.empty()) << "step failed: " << m_sFailed << " after " << m_uFirstSteps << " steps\n"
                                 << "the page: " << sSteps << "\n"
                                 << logTail();
  // The page names every step the player played, in the book's own words.
  for (const char* szStep : {"Place the lift with the lift tool and put a block on it: hold the left button "
                             "and drag to stretch the block into a floor four blocks wide like the lift",
                             "Put a driver seat and an engine on the floor",
                             "Place bearings on its sides and put wheels on the bearings",
                             "connect the seat to the engine and the engine to the bearings",
                             "right click each bearing of one side with the connect tool to reverse it",
                             "Place the lift somewhere else and the cart comes down onto its wheels"})
    EXPECT_NE(sSteps.find(szStep), std::string::npos)
        << "the page does not say \"" << szStep << "\": " << sSteps;
  EXPECT_NE(sDriving.find("W and S drive the bearings that the engine drives"), std::string::npos)
      << sDriving;
  // Both sides pushed forward: the cart went straight rather than round.
  EXPECT_LT(fMostTurned, 0.5f) << "the cart turned while driven straight";
}

} // namespace

} // namespace first_cart_program_test
