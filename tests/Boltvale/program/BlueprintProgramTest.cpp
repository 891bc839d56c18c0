// A player saves a creation on the lift as a blueprint and builds it again from that blueprint, all
// through the lift's windows in the whole program: the real window's event queue carries the
// synthesised keys and clicks, the host builds and exports, and the blueprint files land in the
// player's folder.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/partguis/BlueprintGuis.h"
#include "Boltvale/partguis/LiftGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "Boltvale/visual/CreationPreview.h"
#include "ProgramFolders.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "core/io/PathGlobals.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "gui/PopUpManager.h"
#include "interactable/ControllerBase.h"
#include "network/RequestRecords.h"
#include "network/SteamNetworkClient.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "Boltvale/program/LookSteering.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <json/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace blueprint_program_test {

namespace {

namespace drive = menu_driver;

// Drives the whole game through its lift windows to check blueprint import, export, upload, icon
// making and deletion, and the refusals of each. A test seeds blueprint folders on disk, lists its
// work as Step values and hands them to runSteps, which plays them one at a time from a frame hook
// inside run. Steps share state through locals of the test, captured by reference, so those locals
// have to outlive the program run. Results are judged at three places: the windows' state, the
// shapes the host's creation manager holds, and the files left in the player's folder. The globals
// behind the windows are used only while the program is in play; later checks work on copies,
// files and the log.
const Uuid kWood = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
const Uuid kDriverSeat = Uuid::fromString("6b278dfd-cc35-5c1a-883c-d02eecc00e7d");
const Uuid kBearing = Uuid::fromString("d1dd52fc-36e7-515a-8cd7-4929a265469b");

// A small cart: a wood plank with a driver's seat that turns a bearing reversed, and a wheel block
// on the bearing.
const char* kCartBlueprint =
    R"({"bodies":[{"childs":[)"
    R"({"bounds":{"x":3,"y":2,"z":1},"color":"8A5C2E","joints":[{"id":30}],"pos":{"x":0,"y":0,"z":0},)"
    R"("shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3},)"
    R"({"color":"F5F071","controller":{"controllers":null,"id":7,"joints":[{"id":30,"reverse":1}]},)"
    R"("pos":{"x":1,"y":0,"z":1},"shapeId":"6b278dfd-cc35-5c1a-883c-d02eecc00e7d","xaxis":1,"zaxis":3}]},)"
    R"({"childs":[{"bounds":{"x":1,"y":1,"z":1},"color":"8A5C2E","joints":[{"id":30}],"pos":{"x":3,"y":0,"z":0},)"
    R"("shapeId":"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8","xaxis":1,"zaxis":3}]}],)"
    R"("joints":[{"childA":0,"childB":2,"color":"DF7F00","id":30,"posA":{"x":3,"y":0,"z":0},)"
    R"("posB":{"x":3,"y":0,"z":0},"shapeId":"d1dd52fc-36e7-515a-8cd7-4929a265469b","xaxisA":2,"xaxisB":2,)"
    R"("zaxisA":1,"zaxisB":1}],"version":4})";

// Queues a key down and its key up together, so no key stays held into a later step.
void press(SDL_Scancode eCode, SDL_Keycode iSym) {
  drive::key(eCode, iSym, true);
  drive::key(eCode, iSym, false);
}

using look_steering::steer;

// What the host's world holds: the shape kinds of every body, sorted, and the reversed flags of
// the driver's seat's joints.
struct HostCreation {
  // One text per shape with its size, such as the kind followed by " 3x2x1", and one more text per
  // joint the seat drives. The cart gives four entries: plank, seat, wheel block and bearing.
  std::vector<std::string> vecShapes;
  // One 0 or 1 per joint of a driver's seat, in the order the seat lists them; the cart gives {1}.
  std::vector<int> vecReversed;
  // Compares both lists element by element, order included, which is why hostCreation sorts the
  // shapes before handing them out.
  bool operator==(const HostCreation&) const = default;
};

// Reads the host's creation manager directly instead of the lift window, so it tells what was
// really built. An empty result means that nothing stands in the world or that no manager exists
// yet; the steps that expect no build rely on the list being empty.
HostCreation hostCreation() {
  HostCreation out;
  if (g_rigworkCreationManager == nullptr) return out;
  // Bodies are walked by id, and a rebuilt creation may get other ids, so ids are not recorded:
  // only kinds, sizes and the reversed flags enter the result.
  for (int32_t iBody : g_rigworkCreationManager->getBodyIds())
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(iBody)) {
      out.vecShapes.push_back(pShape->getUuid().toString() + " " + std::to_string(pShape->getSize().x) + "x" +
                              std::to_string(pShape->getSize().y) + "x" +
                              std::to_string(pShape->getSize().z));
      // Only a seat with a controller has joints to report; other shapes are done once their kind
      // and size are noted.
      if (pShape->getUuid() != kDriverSeat || pShape->m_uControllerId == 0) continue;
      const auto pSeat = g_rigworkCreationManager->getController(pShape->m_uControllerId);
      // A controller id without a controller behind it gives an empty joint list, so the seat then
      // counts as a shape without reversed flags.
      for (uint32_t uJoint : pSeat ? pSeat->getChildJoints() : std::vector<uint32_t>()) {
        const auto pJoint = g_rigworkCreationManager->getJoint(uJoint);
        // A joint id that leads nowhere is written down as its own entry. It then makes the
        // comparison of two creations fail with a readable text instead of being passed over.
        out.vecShapes.push_back(pJoint ? pJoint->getUuid().toString() : "missing joint");
        // A flag is pushed for a joint that cannot be found too, as 0, so the number of flags
        // equals the number of joints the seat names.
        out.vecReversed.push_back(pJoint && pSeat->isChildJointReversed(pJoint.get()) ? 1 : 0);
      }
    }
  // Import order and body ids may differ between two builds of one cart; sorting makes equal sets
  // of shapes compare equal.
  std::sort(out.vecShapes.begin(), out.vecShapes.end());
  return out;
}

// Turns a creation into one line of text, so a failed comparison prints the shapes and flags that
// differ. The cart ends in "reversed 1; ".
std::string describe(const HostCreation& c) {
  std::string s;
  for (const std::string& sShape : c.vecShapes)
    s += sShape + "; ";
  for (int i : c.vecReversed)
    s += "reversed " + std::to_string(i) + "; ";
  return s;
}

// One stage of a scenario. act runs once when the step begins; done is asked once a frame from the
// third frame on until it answers true, and many done functions also press keys, click or collect
// values while they wait.
struct Step {
  // Not owned: the text has to live until the steps have run. String literals do; names put
  // together at run time need a container that stays put.
  const char* szName;
  std::function<void(MyPlayer&)> act;
  std::function<bool(MyPlayer&)> done;
  // Name of the picture kept when the step ends, or null for none. It is not owned either.
  const char* szShot = nullptr;
};

// Fixture that gives a test its own user folder and runs the program in it. The folder belongs to
// the fixture, so a test may run the game twice over the same files.
class BlueprintProgram : public testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the game is not started
    // without its test data.
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  // The player's blueprint folder (below the user folder of the platform's default user).
  std::filesystem::path blueprintFolder() const {
    // This must match the place where the program keeps the default user's blueprints, since the
    // tests write there before the start and read there afterwards.
    return m_user / "user" / "User" / "DefaultUser" / "Blueprints";
  }

  // The user's blueprint folder holds one blueprint before the game starts.
  void seedBlueprint(const std::string& sLocalId, const std::string& sName, const std::string& sText) {
    // The folder carries the same id as the localId in the description, and tests later find the
    // blueprint's files by that id.
    const std::filesystem::path folder = blueprintFolder() / sLocalId;
    std::filesystem::create_directories(folder);
    // The name and id go into the JSON text without escaping, so they must not contain quotes or
    // backslashes.
    writeAll(folder / "description.json", R"({"name": ")" + sName +
                                              R"(", "type": "Blueprint", "localId": ")" + sLocalId +
                                              R"(", "version": 0})");
    // The text is written as given, without a check, which lets a test seed a blueprint that does
    // not parse.
    writeAll(folder / "blueprint.json", sText);
  }

  // Runs the program once, from the menu through a new creative game and back to the menu, and
  // returns its exit code. onPlayFrame is called on each frame of play and ends the game by
  // returning true. The phases only move forward, each waiting for the state it needs, so slow
  // loading costs frames and does not upset the order. An ASSERT inside the hook leaves only that
  // call of the hook; the phase then stays and the frame limit ends the run.
  int run(const std::function<bool(MyPlayer&)>& onPlayFrame) {
    enum class Phase { Menu, Loading, Playing, Leaving };
    Phase ePhase = Phase::Menu;
    int iMenuFrames = 0, iFrames = 0;
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      // Upper limit for the whole run, so a phase that never gets its state cannot hang the test.
      // The equality posts the quit once, on frame 8000. A step may take about 600 frames, so a
      // single stuck step ends well before this.
      if (++iFrames == 8000) game.getWindow()->postQuit();
      switch (ePhase) {
      case Phase::Menu: {
        // The menu state can be current while the loading screen still covers it, so both are
        // checked before a game is started.
        if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
        drive::focus();
        auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
        ASSERT_NE(pMenu, nullptr);
        // Moving to Loading right after this call keeps a second new game from being started on
        // the next frame.
        pMenu->startNewCreativeGame();
        ePhase = Phase::Loading;
        return;
      }
      case Phase::Loading:
        // Play counts as begun only when the player exists, has a character and the loading screen
        // is gone. The steps read the player's position and look target at once, which need all of
        // that.
        if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
            g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
          return;
        // The window takes the focus again after loading, before the first synthesised key or
        // click is sent.
        drive::focus();
        ePhase = Phase::Playing;
        return;
      case Phase::Playing: {
        auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
        ASSERT_NE(pPlay, nullptr);
        // The picture asked for at the end of a step is written on the next frame, before
        // onPlayFrame starts the following step's action. It so shows the state in which the step
        // ended, and the last step gets its picture too.
        if (!m_sShot.empty()) writeShot(game, m_sShot);
        m_sShot.clear();
        if (onPlayFrame(*g_rigworkMyPlayer)) {
          // Leaving goes through the play state and back to the menu, so the program's own way out
          // of a game is run as well, instead of quitting in mid-play.
          pPlay->requestLeave();
          ePhase = Phase::Leaving;
        }
        return;
      }
      case Phase::Leaving:
        // The quit waits for the third frame of the menu after the game, so the menu has been
        // reached and has run before the program ends.
        if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
          game.getWindow()->postQuit();
        return;
      }
    };
    // At the frame's end no task runs: what a step asks of the game's rules is applied there.
    hooks.onFrameEnded = [&](Rigwork&) {
      // -1 means that nothing is asked, so frames without a request leave the game's rules alone.
      if (m_iLimitedRequest < 0) return;
      if (GameScript* pScript = SharedCore::getGameScript())
        pScript->m_gameClass.bEnableLimitedInventory = uint8_t(m_iLimitedRequest);
      // Clearing the request also tells the waiting step that it was handled: its check returns
      // false as long as the value is 0 or 1.
      m_iLimitedRequest = -1;
    };
    // The first entry takes the place of the program's name, as in an ordinary argument list; the
    // second is the real argument.
    std::vector<const char*> vecArgs = {"Boltvale", "-window"};
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    // The log is read after the program has returned, so it holds the shutdown as well. Failure
    // messages and checks on logged text use this copy.
    m_sLog = readAll(g_sLogFilePath);
    // True only when onPlayFrame ended the game. A program that quit earlier, at the frame limit
    // for example, leaves it false even if its exit code is 0.
    m_bLeft = ePhase == Phase::Leaving;
    return iResult;
  }

  // With RIGWORK_SHOT_DIR set, the frame drawn last is kept there as <name>.ppm.
  static void writeShot(Rigwork& game, const std::string& sName) {
    // Without the variable no picture is written and the tests run the same, so pictures are an
    // aid for the eye and take no part in the result.
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    std::vector<uint8_t> vecPixels;
    if (szDir == nullptr || !game.getRenderDevice()->readBackBuffer(vecPixels)) return;
    const uint32_t uWidth = game.getRenderDevice()->getBackBufferWidth();
    const uint32_t uHeight = game.getRenderDevice()->getBackBufferHeight();
    // The loop below reads four bytes per pixel; a shorter buffer would be read past its end. The
    // cast to size_t keeps the product from overflowing 32 bits.
    if (vecPixels.size() < size_t(uWidth) * uHeight * 4) return;
    std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
    // Header of a binary PPM: its mark, width and height, and the largest channel value.
    out << "P6\n" << uWidth << " " << uHeight << "\n255\n";
    // A PPM pixel has three bytes, so the first three of each four are written and the fourth is
    // dropped.
    for (size_t i = 0; i < size_t(uWidth) * uHeight; ++i)
      out.write(reinterpret_cast<const char*>(&vecPixels[i * 4]), 3);
  }

  // Runs the steps in turn, each ended when its check holds (failed after a few seconds).
  void runSteps(const std::vector<Step>& vecSteps) {
    // The step index and the frame count live here and are captured by the hook, so they carry
    // over from frame to frame while run is working.
    size_t uStep = 0;
    int iStepFrames = 0;
    std::string sFailed;
    EXPECT_EQ(run([&](MyPlayer& player) {
                // The end is noticed one frame after the last step, which leaves that step's
                // picture its frame to be written.
                if (uStep >= vecSteps.size()) return true;
                const Step& step = vecSteps[uStep];
                // The action runs exactly once, on the step's first frame, because the count rises
                // right after it.
                if (iStepFrames == 0) step.act(player);
                ++iStepFrames;
                // The first two frames are not checked, so the program has time to take in the
                // events the action queued. Otherwise a check that still holds from before the
                // click could end the step at once. With the action on frame 1, the first check
                // comes on frame 3.
                if (iStepFrames > 2 && step.done(player)) {
                  if (step.szShot != nullptr) m_sShot = step.szShot;
                  // Resetting the count together with the index makes the next frame the first one
                  // of the next step.
                  ++uStep;
                  iStepFrames = 0;
                } else if (iStepFrames > 600) {
                  // The index counts from 0. Returning true leaves the game in the ordinary way,
                  // so a failed step still gives a complete log for the message below.
                  sFailed = std::to_string(uStep) + ": " + step.szName;
                  return true;
                }
                return false;
              }),
              0);
    // An exit code of 0 says nothing about the steps, so a stuck step is reported here by number
    // and name. The check below covers a run that ended before the steps were through.
    EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << "\n" << m_sLog;
    EXPECT_TRUE(m_bLeft) << m_sLog;
  }

  // The user folder lives as long as the fixture, which lets tests check files after the program
  // has ended.
  TempDir m_user;
  // The limited-inventory rule the next frame's end sets (0 or 1; -1: nothing asked).
  int m_iLimitedRequest = -1;
  // Set when a step ends, written and cleared at the start of the next frame of play.
  std::string m_sShot;
  std::string m_sLog;
  bool m_bLeft = false;
};

// Looks the window up anew at each call, through a global that belongs to the running program. It
// may be called only from steps, not after run has returned.
LiftGui& liftWindow() { return g_rigworkInGameGuiManager->getLiftGui(); }

// The lift's base arm nearest the player, where the look ray meets the lift under its load.
Vec3 liftBase(const Lift& lift) { return Vec3(lift.getPosition()) * 0.25f + Vec3(0.0f, -0.4f, 0.2f); }

// Turns the player a little further towards the lift and tells whether the look ray now hits it.
// It has to be called frame after frame until it holds. The id is compared too, so another lift in
// front does not count.
bool aimsAtLift(MyPlayer& player, const Lift& lift) {
  const RaycastResult& target = player.getLookTarget();
  return steer(player, liftBase(lift)) && target.valid && target.type == PhysicsProxyType::Lift &&
         target.objectId == lift.getId();
}

// A blueprint of the import window's grid by name.
std::shared_ptr<UgcBase> listed(const std::string& sName) {
  // Names are compared, not ids, so the names seeded in a test have to differ; with two alike the
  // first in the grid would be found.
  BlueprintGridGui& grid = liftWindow().getImportGui().getGrid();
  for (size_t u = 0; u < grid.getItemCount(); ++u)
    if (grid.getItem(u) && grid.getItem(u)->m_sName == sName) return grid.getItem(u);
  // Null for a name that is not listed. Comparing it with an empty selection would come out equal,
  // so callers ask only for names they have seeded.
  return nullptr;
}

// A click on that blueprint's cell.
void pressCell(const std::string& sName) {
  // The ASSERT ends only this function, not the step that called it; the failure is recorded and
  // the step goes on to its own check or its time limit.
  MyGUI::Widget* pCell = liftWindow().getImportGui().getGrid().findCell(listed(sName));
  ASSERT_NE(pCell, nullptr) << sName;
  const MyGUI::IntPoint point = drive::middle(pCell);
  drive::click(point.left, point.top);
}

// E at the player's lift, pressed again now and then until the lift window opens on the export
// window (bExport) or the import window; pLift follows the player's lift.
Step openLift(const char* szName, bool bExport, std::shared_ptr<Lift>& pLift) {
  // The counter sits behind a shared pointer because the step's function is copied into the list;
  // copies share the one count. The lambda holds it by value, since this function has long
  // returned when the step runs.
  auto pWait = std::make_shared<int>(0);
  return Step{szName, [](MyPlayer&) {},
              [&pLift, bExport, pWait](MyPlayer& player) {
                // The lift is fetched at each check because the host replaces it when a creation
                // comes onto it. A pointer kept from before would name the old lift.
                pLift = player.getOwnedLift();
                if (!pLift || !aimsAtLift(player, *pLift)) return false;
                if (!liftWindow().isActive()) {
                  // E goes out on checks 1, 21, 41 and so on. The pause lets the window open in
                  // answer to one press before the next is sent.
                  if (++*pWait % 20 == 1) press(SDL_SCANCODE_E, SDLK_e);
                  return false;
                }
                return bExport ? liftWindow().isExportShown() && drive::visible("ExportGui") != nullptr
                               : liftWindow().isImportShown() && drive::visible("ImportGui") != nullptr;
              }};
}

// The pixels of the frame drawn last inside a widget's area (every second one each way).
std::vector<std::array<int, 3>> canvasPixels(const MyGUI::IntCoord& area) {
  // The buffer holds the whole frame; only the widget's part is kept. When the read back fails the
  // result is empty, and the shares worked out from it become 0 and miss their thresholds.
  std::vector<uint8_t> vecPixels;
  std::vector<std::array<int, 3>> vecOut;
  if (!g_rigwork->getRenderDevice()->readBackBuffer(vecPixels)) return vecOut;
  const int iWidth = int(g_rigwork->getRenderDevice()->getBackBufferWidth());
  const int iHeight = int(g_rigwork->getRenderDevice()->getBackBufferHeight());
  // The area is cut to the frame, so a widget partly off the screen does not lead outside the
  // buffer. With a step of 2 both ways, an area of 100 x 100 gives 2500 samples.
  for (int y = std::max(area.top, 0); y < std::min(area.top + area.height, iHeight); y += 2)
    for (int x = std::max(area.left, 0); x < std::min(area.left + area.width, iWidth); x += 2) {
      // Rows follow one another without padding, four bytes per pixel: x 10, y 2 in a frame 800
      // wide starts at (2 * 800 + 10) * 4 = 6440.
      const uint8_t* p = &vecPixels[(size_t(y) * size_t(iWidth) + size_t(x)) * 4];
      vecOut.push_back({p[0], p[1], p[2]});
    }
  return vecOut;
}

// The share of pixels in the plank's brown, lit or shaded: red above green above blue.
float woodShare(const std::vector<std::array<int, 3>>& vecPixels) {
  // The margins keep greys and yellows out. The wood's own 8A5C2E is 138, 92, 46 and passes; the
  // seat's F5F071 is 245, 240, 113 and fails, as 245 is not above 240 + 15. The floor of 60 leaves
  // out near-black pixels. No pixels at all give 0 rather than a division by zero.
  size_t uWood = 0;
  for (const auto& p : vecPixels)
    uWood += p[0] > 60 && p[0] > p[1] + 15 && p[1] > p[2] + 10 ? 1 : 0;
  return float(uWood) / float(std::max<size_t>(vecPixels.size(), 1));
}

// Counts folders that hold a blueprint.json, whether or not it can be read. The error code makes a
// folder that does not exist count as 0 instead of throwing.
size_t blueprintFolders(const std::filesystem::path& folder) {
  size_t u = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    u += std::filesystem::exists(entry.path() / "blueprint.json") ? 1 : 0;
  return u;
}

} // namespace

// A blueprint naming a part the game lacks cannot be imported; one whose bearing is out of place is
// refused by the host, whose reason shows, and nothing is built. The cart comes onto the lift from
// its seeded blueprint through the import window; the export window saves it under a typed name
// (the host's text lands in a new folder of the player's blueprints and the window turns to the
// import window with it selected); Delete and Yes take it off the lift; the saved blueprint
// imported again brings back the same blocks, seat and reversed bearing.
TEST_F(BlueprintProgram, ACreationSavedInTheExportWindowAndImportedInTheImportWindowComesBackTheSame) {
  // The list shows the last registered first; folders register in name order, so the cart leads.
  seedBlueprint("fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e01", "Cart", kCartBlueprint);
  // Both anchor points of the bearing move from x 3 to x 5, away from the plank and the wheel
  // block. The text stays well formed and names known parts, so the window offers it for import
  // and only the host can find the fault.
  std::string sMisplaced = kCartBlueprint;
  for (const char* szKey : {R"("posA":{"x":3)", R"("posB":{"x":3)"})
    sMisplaced.replace(sMisplaced.find(szKey), std::strlen(szKey),
                       std::string(szKey).substr(0, std::strlen(szKey) - 1) + "5");
  seedBlueprint("2b1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e02", "Misplaced bearing", sMisplaced);
  std::string sUnknown = kCartBlueprint;
  // 36 is the length of an id in text form. The seat's id stands once in the cart, so one
  // replacement is enough; were it not found, replace would throw and stop the test here.
  sUnknown.replace(sUnknown.find(kDriverSeat.toString()), 36, "0e0e0e0e-0e0e-4e0e-8e0e-0e0e0e0e0e0e");
  seedBlueprint("1a1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e03", "Unknown part", sUnknown);
  const std::filesystem::path blueprints = blueprintFolder();
  std::shared_ptr<Lift> pLift;
  // first is the creation built from the seeded cart and last the one built from its saved
  // blueprint. Both are copies, so they can be compared after the program has ended.
  HostCreation first, last;
  // The shared pointer keeps the saved blueprint's object after the run, when the windows are gone
  // and its description is still read.
  std::shared_ptr<UgcBase> pSaved;
  // One counter serves several steps in turn, so each step that uses it sets it to 0 in its
  // action.
  int iWaited = 0;
  std::vector<std::array<int, 3>> previewBefore;
  float fPreviewWood = 0.0f, fPreviewTurned = 0.0f, fExportPreviewWood = 0.0f;
  bool bSavedIcon = false;
  size_t uIconBytes = 0;
  size_t uPreviewParts = 0;
  const std::vector<Step> vecSteps = {
      {"the lift tool's request puts the player's lift ahead",
       [&](MyPlayer& player) {
         // Lift positions count quarters of a world unit, hence the factor 4. The lift goes 16
         // quarters, or 4 units, ahead along y, and the height is rounded instead of cut. A player
         // at (1.3, 2.0, 0.9) asks for (5, 24, 4).
         const Vec3 at = player.getPosition();
         CreateLiftRecord record;
         record.position = Vec3i(int32_t(std::floor(at.x * 4.0f)), int32_t(std::floor(at.y * 4.0f)) + 16,
                                 int32_t(std::floor(at.z * 4.0f + 0.5f)));
         g_rigworkClient2ServerEvents->pushCreateLift(record);
       },
       [&](MyPlayer& player) { return (pLift = player.getOwnedLift()) != nullptr; }},
      openLift("E on the empty lift opens the import window", false, pLift),
      {"the seeded blueprint is listed, selected and its parts counted", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // Three blueprints were seeded and three kinds of part are expected. Wood is counted by
         // volume: the plank of 3 x 2 x 1 gives 6 and the wheel block 1, together 7.
         ImportGui& window = liftWindow().getImportGui();
         const auto& stacks = window.getPartGrid().getStacks();
         return window.getGrid().getItemCount() == 3 && window.getGrid().getSelected() &&
                window.getGrid().getSelected()->m_sName == "Cart" && window.isImportEnabled() &&
                stacks.size() == 3 && stacks[0].uuid == kWood && stacks[0].iQuantity == 7;
       },
       "h42-import-window"},
      {"the selected blueprint turns in the preview beside its parts", [&](MyPlayer&) { iWaited = 0; },
       [&](MyPlayer&) {
         // The window's preview object says what is loaded; the widget named Preview says where it
         // is drawn. Both are needed, since the pixels come from the screen.
         const CreationPreview& preview = liftWindow().getImportGui().getPreview();
         MyGUI::Widget* pCanvas = drive::visible("Preview");
         // The count rises only while the canvas is visible and both bodies of the cart are
         // loaded, so the 40 frames run from a preview that is ready.
         if (pCanvas == nullptr || preview.getBodyCount() != 2 || ++iWaited < 40) return false;
         const MyGUI::IntCoord area = pCanvas->getAbsoluteCoord();
         // The first sample is taken at count 40 and the second at 70, so the preview has 30
         // frames in which to turn.
         if (iWaited == 40) {
           previewBefore = canvasPixels(area);
           return false;
         }
         if (iWaited < 70) return false;
         const std::vector<std::array<int, 3>> after = canvasPixels(area);
         size_t uWood = 0, uChanged = 0;
         // The shorter length bounds the loop, in case a read back failed or the canvas changed
         // its size between the samples.
         for (size_t u = 0; u < after.size() && u < previewBefore.size(); ++u) {
           const auto& p = after[u];
           // The plank's brown, lit or shaded: red above green above blue.
           uWood += p[0] > 60 && p[0] > p[1] + 15 && p[1] > p[2] + 10 ? 1 : 0;
           int iDelta = 0;
           // The change is summed over the three channels, so a small flicker does not count. From
           // (100, 80, 60) to (120, 95, 70) the sum is 45, just enough.
           for (size_t c = 0; c < 3; ++c)
             iDelta += std::abs(p[c] - previewBefore[u][c]);
           uChanged += iDelta > 40 ? 1 : 0;
         }
         fPreviewWood = float(uWood) / float(std::max<size_t>(after.size(), 1));
         fPreviewTurned = float(uChanged) / float(std::max<size_t>(after.size(), 1));
         // Copied here because the preview belongs to the window and cannot be asked after the
         // run.
         uPreviewParts = preview.getPartCount();
         return true;
       },
       "h37-import-preview"},
      {"in a game that limits items, a blueprint whose parts the player does not carry cannot be imported",
       [&](MyPlayer&) { m_iLimitedRequest = 1; },
       [&](MyPlayer&) {
         // Nothing is pressed until the end of a frame has applied the rule, so this blueprint is
         // selected with the limit already on.
         ImportGui& window = liftWindow().getImportGui();
         if (m_iLimitedRequest >= 0) return false;
         // The press is repeated on each check until the grid reports the blueprint as selected;
         // only then are the message and the button judged.
         if (window.getGrid().getSelected() != listed("Misplaced bearing")) {
           pressCell("Misplaced bearing");
           return false;
         }
         // The parts are still listed in full: the refusal comes from what the player carries, not
         // from a blueprint that cannot be read.
         return !window.isLoading() && !window.isImportEnabled() &&
                window.getPartGrid().getStacks().size() == 3 && drive::visible("ImportMessage") != nullptr &&
                window.getMessage() == "You do not carry every part of this blueprint";
       },
       "h117-import-parts-missing"},
      {"without the limit it can", [&](MyPlayer&) { m_iLimitedRequest = 0; },
       [&](MyPlayer&) {
         // The same order with the limit off: first the rule, then another selection, so the
         // answer for the cart is worked out under the new rule.
         ImportGui& window = liftWindow().getImportGui();
         if (m_iLimitedRequest >= 0) return false;
         if (window.getGrid().getSelected() != listed("Cart")) {
           pressCell("Cart");
           return false;
         }
         return !window.isLoading() && window.isImportEnabled() && drive::visible("ImportMessage") == nullptr;
       }},
      {"a blueprint naming a part the game lacks shows no parts and cannot be imported",
       [&](MyPlayer&) { pressCell("Unknown part"); },
       [&](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         // Not being offered for import and showing no parts together tell this case from the one
         // above, where the parts were listed.
         return window.getGrid().getSelected() == listed("Unknown part") && !window.isImportEnabled() &&
                window.getPartGrid().getStacks().empty();
       }},
      {"its Import button does nothing",
       [&](MyPlayer&) {
         // The click itself succeeds although the button is disabled; what counts is that nothing
         // follows from it.
         iWaited = 0;
         ASSERT_TRUE(drive::clickWidget("Import"));
       },
       [&](MyPlayer&) {
         // That nothing happens can only be shown by waiting, so the step holds for more than 30
         // checks. The window must still be open, and both the lift and the host's world must be
         // empty.
         return ++iWaited > 30 && liftWindow().isImportShown() && pLift && pLift->getBodies().empty() &&
                hostCreation().vecShapes.empty();
       }},
      {"a blueprint with a misplaced bearing is selected", [&](MyPlayer&) { pressCell("Misplaced bearing"); },
       [&](MyPlayer&) {
         // The misplaced bearing does not disable the button: the window accepts this blueprint,
         // which is what lets the next step reach the host.
         return liftWindow().getImportGui().getGrid().getSelected() == listed("Misplaced bearing") &&
                liftWindow().getImportGui().isImportEnabled();
       }},
      {"the host refuses it: the window closes, the reason shows and nothing is built",
       [&](MyPlayer&) {
         iWaited = 0;
         ASSERT_TRUE(drive::clickWidget("Import"));
       },
       [&](MyPlayer& player) {
         // The lift is read afresh, since an answer of the host may have replaced it.
         pLift = player.getOwnedLift();
         // The order of the conditions matters: the count rises only once the window is closed and
         // the reason shows, so the 30 checks run after the refusal and would catch a cart built
         // late.
         return !liftWindow().isActive() &&
                g_rigworkInGameGuiManager->getHud().getAlertText() == "#{ALERT_INVALID_JOINT_POSITIONS}" &&
                ++iWaited > 30 && pLift && pLift->getBodies().empty() && hostCreation().vecShapes.empty();
       },
       "h42-import-refused"},
      openLift("E opens the import window again", false, pLift),
      {"the cart is selected and read", [&](MyPlayer&) { pressCell("Cart"); },
       [&](MyPlayer&) {
         // Besides the selection the step waits for the reading to end, because the next step
         // clicks Import at once.
         return liftWindow().getImportGui().getGrid().getSelected() == listed("Cart") &&
                !liftWindow().getImportGui().isLoading();
       }},
      {"Import builds the cart on the lift", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Import")); },
       [&](MyPlayer& player) {
         // Taken again at each check, so the value kept is from the moment the step ends. Waiting
         // for one reversed flag makes sure that the seat and its bearing are there, not just the
         // first blocks.
         first = hostCreation();
         // The host places the lift again with the creation on it.
         pLift = player.getOwnedLift();
         return !liftWindow().isActive() && pLift && !pLift->getBodies().empty() &&
                first.vecReversed.size() == 1;
       }},
      openLift("E on the loaded lift opens the export window", true, pLift),
      {"the export window counts the cart's parts", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The same counts as in the import window, this time taken from the creation standing on
         // the lift.
         const auto& stacks = liftWindow().getExportGui().getPartGrid().getStacks();
         return stacks.size() == 3 && stacks[0].uuid == kWood && stacks[0].iQuantity == 7;
       }},
      {"the cart on the lift shows in the export window's preview", [&](MyPlayer&) { iWaited = 0; },
       [&](MyPlayer&) {
         // Ten frames with both bodies loaded pass before the pixels are read, so the preview has
         // been drawn by then.
         MyGUI::Widget* pCanvas = drive::visible("Preview");
         if (pCanvas == nullptr || liftWindow().getExportGui().getPreview().getBodyCount() != 2 ||
             ++iWaited < 10)
           return false;
         fExportPreviewWood = woodShare(canvasPixels(pCanvas->getAbsoluteCoord()));
         return true;
       },
       "h37-export-preview"},
      {"a click on the name box gives it the keys",
       [](MyPlayer&) {
         MyGUI::Widget* pName = liftWindow().getExportGui().getRoot()->findWidget("Name");
         ASSERT_NE(pName, nullptr);
         const MyGUI::IntPoint point = drive::middle(pName);
         drive::click(point.left, point.top);
       },
       [](MyPlayer&) {
         // Typing goes to the widget with the key focus, so the next step may start only when that
         // is the name box.
         return MyGUI::InputManager::getInstance().getKeyFocusWidget() ==
                liftWindow().getExportGui().getRoot()->findWidget("Name");
       }},
      {"the shown name is erased and a name typed",
       [](MyPlayer&) {
         // END puts the cursor behind the last letter, so each backspace erases one. 24 of them
         // clear a name of up to 24 letters, and further ones on an empty box do no harm.
         press(SDL_SCANCODE_END, SDLK_END);
         for (int i = 0; i < 24; ++i)
           press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
         drive::type("Round Trip");
       },
       [](MyPlayer&) {
         // The whole text is compared, so a letter left from the old name or a lost key would show
         // here.
         auto* pName =
             liftWindow().getExportGui().getRoot()->findWidget("Name")->castType<MyGUI::EditBox>(false);
         return pName->getOnlyText() == "Round Trip" && liftWindow().isExportShown();
       },
       "h42-export-window"},
      {"Save writes the host's blueprint into a new folder and turns to the import window",
       [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Save")); },
       [&](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         // Kept for the later steps: the save selects the new blueprint, and this pointer is how
         // they find its cell and its files.
         pSaved = window.getGrid().getSelected();
         // Three seeded blueprints and the saved one make 4, in the grid and on the disk alike, so
         // the save added exactly one and wrote over none.
         return liftWindow().isImportShown() && pSaved && pSaved->m_sName == "Round Trip" &&
                window.getGrid().getItemCount() == 4 && blueprintFolders(blueprints) == 4;
       }},
      {"the save wrote the preview as the blueprint's icon beside it", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // A PNG of 128 x 128 (its header's width and height) holding a picture: a blank one
         // packs into a few hundred bytes.
         std::ifstream in(pSaved->m_sFolderPath + "/icon.png", std::ios::binary);
         // The step ends at its first check whatever it read, so the icon has to be on the disk by
         // then. The values are judged after the run.
         const std::string sBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // PNG numbers have their high byte first. The cast to uint8_t comes before the shift, as
         // a char may be negative and would spread its sign over the upper bits. A file too short
         // gives 0.
         auto bigEndian = [&](size_t u) {
           return sBytes.size() < u + 4
                      ? 0u
                      : uint32_t(uint8_t(sBytes[u])) << 24 | uint32_t(uint8_t(sBytes[u + 1])) << 16 |
                            uint32_t(uint8_t(sBytes[u + 2])) << 8 | uint32_t(uint8_t(sBytes[u + 3]));
         };
         // After the 8 bytes of signature come 4 of length and 4 of chunk name, so the width
         // starts at byte 16 and the height at byte 20.
         bSavedIcon = sBytes.rfind("\x89PNG", 0) == 0 && bigEndian(16) == 128 && bigEndian(20) == 128;
         uIconBytes = sBytes.size();
         return true;
       }},
      {"Escape closes the window", [](MyPlayer&) { press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [](MyPlayer&) { return !liftWindow().isActive(); }},
      openLift("E opens the export window again", true, pLift),
      {"Delete asks", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Delete")); },
       [](MyPlayer&) { return g_rigworkPopUpManager->isActive() && drive::visible("Yes") != nullptr; }},
      {"Yes takes the cart off the lift and closes the window",
       [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Yes")); },
       [&](MyPlayer& player) {
         // Both sides are checked: the player's lift carries no bodies, and the host's world holds
         // no shapes at all.
         pLift = player.getOwnedLift();
         return !liftWindow().isActive() && pLift && pLift->getBodies().empty() &&
                hostCreation().vecShapes.empty();
       }},
      openLift("E on the empty lift opens the import window with the saved blueprint", false, pLift),
      {"the saved blueprint's cell is pressed",
       [&](MyPlayer&) {
         // The blueprint is found by the pointer kept at the save, not by its name, so the cell
         // pressed is surely the one saved above.
         MyGUI::Widget* pCell = liftWindow().getImportGui().getGrid().findCell(pSaved);
         ASSERT_NE(pCell, nullptr);
         const MyGUI::IntPoint point = drive::middle(pCell);
         drive::click(point.left, point.top);
       },
       [&](MyPlayer&) {
         return liftWindow().getImportGui().getGrid().getSelected() == pSaved &&
                !liftWindow().getImportGui().isLoading() && liftWindow().getImportGui().isImportEnabled();
       }},
      {"Import builds the saved creation: the same blocks, seat and reversed bearing",
       [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Import")); },
       [&](MyPlayer& player) {
         pLift = player.getOwnedLift();
         // The step ends only when the two creations are equal. If they never become so, last
         // keeps the state of the final check and the comparison after the run prints the
         // difference.
         last = hostCreation();
         return !liftWindow().isActive() && pLift && !pLift->getBodies().empty() && last == first;
       }},
  };
  // The checks that follow also run when a step failed, and then report values that were never
  // filled in; the failed step named first is the one to look at.
  runSteps(vecSteps);
  // The cart's plank shows in the preview, turning: the seat and the bearing are among its shapes.
  EXPECT_EQ(uPreviewParts, 2u);
  // The thresholds are low because the cart fills only a part of the canvas, and slow turning
  // changes few pixels.
  EXPECT_GT(fPreviewWood, 0.02f) << "the plank is drawn in the preview";
  EXPECT_GT(fPreviewTurned, 0.005f) << "the preview turns";
  EXPECT_GT(fExportPreviewWood, 0.02f) << "the cart on the lift is drawn in the export preview";
  EXPECT_TRUE(bSavedIcon) << "the save writes a 128 x 128 icon.png beside the blueprint";
  // Size stands in for content here: 128 x 128 pixels of one colour would pack into far fewer
  // bytes.
  EXPECT_GT(uIconBytes, 2000u) << "the icon holds the cart's picture";
  EXPECT_EQ(m_sLog.find("not written: render targets"), std::string::npos);
  EXPECT_EQ(first.vecReversed, std::vector<int>{1}) << describe(first);
  // The texts are compared, not the structs, so that a failure prints both creations.
  EXPECT_EQ(describe(last), describe(first));
  // The saved blueprint is the host's text, with the name typed and the seat's joint reversed.
  ASSERT_TRUE(pSaved);
  // Parsed from the disk after the program has ended, so this is what a later start of the game
  // would read.
  Json::Value saved;
  std::string sError;
  std::istringstream in(readAll(std::filesystem::path(pSaved->m_sFolderPath) / "blueprint.json"));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &saved, &sError)) << sError;
  EXPECT_EQ(saved["bodies"].size(), 2u);
  EXPECT_EQ(pSaved->getDescriptionString("name"), "Round Trip");
}

namespace {

// The width and height of a PNG file (0, 0 when it is none).
std::pair<uint32_t, uint32_t> pngSize(const std::filesystem::path& path) {
  // Looks only at the header, 24 bytes up to the end of the height. The first byte of the
  // signature is skipped and the letters PNG are compared.
  const std::string sBytes = readAll(path);
  if (sBytes.size() < 24 || sBytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t u) {
    return uint32_t(uint8_t(sBytes[u])) << 24 | uint32_t(uint8_t(sBytes[u + 1])) << 16 |
           uint32_t(uint8_t(sBytes[u + 2])) << 8 | uint32_t(uint8_t(sBytes[u + 3]));
  };
  return {be32(16), be32(20)};
}

// The stream operator throws when the text does not parse, so callers have to wait until the file
// is written completely.
Json::Value readJson(const std::filesystem::path& path) {
  Json::Value root;
  std::istringstream in(readAll(path));
  in >> root;
  return root;
}

// The numbered item folders of the workshop folder.
std::vector<std::string> workshopItems() {
  // Takes the name of each entry without a filter and sorts them, since directory order is not
  // fixed. Without a manager or a folder the list is empty, which stands for nothing shared yet.
  std::vector<std::string> vecOut;
  std::error_code error;
  if (g_rigworkSteamWorkshopManager == nullptr) return vecOut;
  for (const auto& entry :
       std::filesystem::directory_iterator(g_rigworkSteamWorkshopManager->getFolder(), error))
    vecOut.push_back(entry.path().filename().string());
  std::sort(vecOut.begin(), vecOut.end());
  return vecOut;
}

} // namespace

// Upload in the import window shares the player's own blueprint in the workshop folder: its files,
// its description naming the new item and the workshop image drawn from the preview (1920 x 1080);
// the blueprint's own description then names the item and the button reads Update; a second
// Upload updates that item and makes no other. A blueprint whose description names an item that
// another blueprint was shared as is refused with the not-the-creator message, and that item stays
// as it was.
TEST_F(BlueprintProgram, UploadSharesTheOwnBlueprintInTheWorkshopFolderAndUpdatesOnlyItsOwnItem) {
  // Kept in names of their own because the ids are needed again, to find the cart's files and to
  // compare the description of the shared item.
  const std::string kCartId = "fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e01";
  const std::string kTakenId = "3c1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e04";
  seedBlueprint(kCartId, "Cart", kCartBlueprint);
  seedBlueprint(kTakenId, "Borrowed name", kCartBlueprint);
  std::shared_ptr<Lift> pLift;
  // sItem is the folder name of the new item, which is its number as text. sForeign keeps that
  // item's description, to show that a refused upload did not touch it.
  std::string sItem, sForeign;
  std::filesystem::path workshop;
  int iWaited = 0;
  auto uploadCaption = [] {
    // An absent button gives an empty caption, which matches neither "Share" nor "Update", so the
    // steps go on waiting.
    MyGUI::Button* pButton = liftWindow().getImportGui().getUploadButton();
    return pButton != nullptr ? pButton->getCaption().asUTF8() : std::string();
  };
  // An upload has several stages: the image is drawn, the upload runs and a pop-up may show. Only
  // when all three are over are the files complete and the window free for the next click.
  auto idle = [] {
    const ImportGui& window = liftWindow().getImportGui();
    return window.getUploadHandle() == 0 && !window.isUploadImagePending() &&
           (g_rigworkPopUpManager == nullptr || g_rigworkPopUpManager->getShown() == nullptr);
  };
  const std::vector<Step> vecSteps = {
      {"the lift tool's request puts the player's lift ahead",
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         CreateLiftRecord record;
         record.position = Vec3i(int32_t(std::floor(at.x * 4.0f)), int32_t(std::floor(at.y * 4.0f)) + 16,
                                 int32_t(std::floor(at.z * 4.0f + 0.5f)));
         g_rigworkClient2ServerEvents->pushCreateLift(record);
       },
       [&](MyPlayer& player) { return (pLift = player.getOwnedLift()) != nullptr; }},
      {"E on the empty lift opens the import window with the cart selected and Share to click",
       [](MyPlayer&) {},
       [&](MyPlayer& player) {
         // Turning, pressing E and picking the cart happen in one step, each stage returning false
         // until it is through. The lift stays the one from the step before, as nothing is built
         // in this test.
         if (!aimsAtLift(player, *pLift)) return false;
         if (!liftWindow().isActive()) {
           if (++iWaited % 20 == 1) press(SDL_SCANCODE_E, SDLK_e);
           return false;
         }
         ImportGui& window = liftWindow().getImportGui();
         if (window.getGrid().getSelected() != listed("Cart")) {
           if (MyGUI::Widget* pCell = window.getGrid().findCell(listed("Cart"))) {
             const MyGUI::IntPoint point = drive::middle(pCell);
             drive::click(point.left, point.top);
           }
           return false;
         }
         // Copied while the manager exists, because later steps build their paths from it. The
         // empty workshop folder checked below makes the first item found surely the one shared
         // here.
         workshop = g_rigworkSteamWorkshopManager->getFolder();
         return drive::visible("ImportGui") != nullptr && window.getPreview().getBodyCount() == 2 &&
                uploadCaption() == "Share" && window.getUploadButton()->getEnabled() &&
                drive::visible("Upload") != nullptr && workshopItems().empty();
       }},
      {"Upload shares the cart as a new item with its blueprint, description and workshop image",
       [&](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Upload")); },
       [&](MyPlayer&) {
         // An item's folder may appear before its files are written, so the step waits for the
         // upload to be over before it reads them.
         const std::vector<std::string> vecItems = workshopItems();
         if (vecItems.size() != 1 || !idle()) return false;
         sItem = vecItems.front();
         const std::filesystem::path item = workshop / sItem;
         const Json::Value description = readJson(item / "description.json");
         const Json::Value own = readJson(blueprintFolder() / kCartId / "description.json");
         // The shared blueprint must be the player's text byte for byte; the description gains the
         // item's number, on the shared copy and on the player's own.
         EXPECT_EQ(readAll(item / "blueprint.json"), std::string(kCartBlueprint));
         EXPECT_EQ(description["localId"].asString(), kCartId);
         EXPECT_EQ(description["name"].asString(), "Cart");
         EXPECT_EQ(std::to_string(description["fileId"].asUInt64()), sItem);
         EXPECT_EQ(std::to_string(own["fileId"].asUInt64()), sItem) << "the blueprint names its item";
         EXPECT_EQ(pngSize(item / "preview.png"), std::make_pair(1920u, 1080u));
         EXPECT_EQ(pngSize(ImportGui::workshopImagePath(*listed("Cart"))), std::make_pair(1920u, 1080u));
         // The caption turns on the number now in the blueprint's own description, so it changes
         // only after that has been written.
         return uploadCaption() == "Update";
       }},
      {"a second Upload updates the same item and makes no other",
       [&](MyPlayer&) {
         iWaited = 0;
         // An update would leave the same file behind and could not be told from doing nothing.
         // With the file removed first, its return proves that the second upload wrote into this
         // very item.
         std::filesystem::remove(workshop / sItem / "blueprint.json");
         ASSERT_TRUE(drive::clickWidget("Upload"));
       },
       [&](MyPlayer&) {
         if (!idle() || !std::filesystem::exists(workshop / sItem / "blueprint.json")) return false;
         EXPECT_EQ(workshopItems(), std::vector<std::string>{sItem});
         return true;
       }},
      {"a blueprint naming the cart's item is refused with the not-the-creator message",
       [&](MyPlayer&) {
         // Its description names the item the cart was shared as (the program reads a description
         // once, so the change goes through the content, which writes it to the file as well).
         const std::shared_ptr<UgcBase> pTaken = listed("Borrowed name");
         ASSERT_NE(pTaken, nullptr);
         ASSERT_TRUE(pTaken->setDescriptionUInt64("fileId", std::stoull(sItem)));
         // Read before the refused upload is tried, for the comparison at the end of the step.
         sForeign = readAll(workshop / sItem / "description.json");
         iWaited = 0;
       },
       [&](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         // First stage: the cell is pressed on checks 1, 11, 21 and so on until the blueprint is
         // selected.
         if (window.getGrid().getSelected() != listed("Borrowed name")) {
           if (++iWaited % 10 == 1)
             if (MyGUI::Widget* pCell = window.getGrid().findCell(listed("Borrowed name"))) {
               const MyGUI::IntPoint point = drive::middle(pCell);
               drive::click(point.left, point.top);
             }
           return false;
         }
         // The counter now serves as a mark: 1000 means that Upload was clicked, so it is clicked
         // once. Waiting for the selection cannot reach that number, since a step is given up
         // after about 600 frames.
         if (iWaited < 1000) {
           iWaited = 1000;
           EXPECT_EQ(uploadCaption(), "Share") << "the item is not this blueprint's";
           EXPECT_TRUE(drive::clickWidget("Upload"));
           return false;
         }
         const PopUpManager::PopUpRequest* pShown =
             g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
         if (pShown == nullptr) return false;
         // Besides the message, no upload may be running, the item's description must be unchanged
         // and no second item may exist.
         EXPECT_EQ(pShown->sMessage, "#{ALERT_NOT_THE_CREATOR_OF_BLUEPRINT}");
         EXPECT_EQ(window.getUploadHandle(), 0u);
         EXPECT_EQ(readAll(workshop / sItem / "description.json"), sForeign);
         EXPECT_EQ(workshopItems(), std::vector<std::string>{sItem});
         return true;
       },
       "h67-upload-refused"},
  };
  runSteps(vecSteps);
}

// The camera button of the import window (shown for the player's own blueprint) draws the preview
// as it is turned now at 128 x 128 into the temporary folder; once drawn, that picture becomes the
// blueprint's icon.png and the blueprint's cell in the grid shows the cart where it showed nothing.
TEST_F(BlueprintProgram, TheCameraButtonMakesTheTurnedPreviewTheOwnBlueprintsIcon) {
  const std::string kCartId = "fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e01";
  seedBlueprint(kCartId, "Cart", kCartBlueprint);
  // Built from the seeded id, so it can be checked before the icon exists, and again after the
  // run.
  const std::filesystem::path icon = blueprintFolder() / kCartId / "icon.png";
  std::shared_ptr<Lift> pLift;
  std::string sPicture, sPictureBytes;
  // The start values are chosen to fail: if the steps do not reach the measuring, the share after
  // is below the share before and the last check reports it.
  float fCellBefore = 1.0f, fCellAfter = 0.0f;
  int iWaited = 0;
  // The wood share of the cart's cell as drawn on the screen, or -1 when the grid has no such
  // cell, which the caller can tell from a cell without wood.
  auto cellWood = [] {
    MyGUI::Widget* pCell = liftWindow().getImportGui().getGrid().findCell(listed("Cart"));
    return pCell != nullptr ? woodShare(canvasPixels(pCell->getAbsoluteCoord())) : -1.0f;
  };
  const std::vector<Step> vecSteps = {
      {"the lift tool's request puts the player's lift ahead",
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         CreateLiftRecord record;
         record.position = Vec3i(int32_t(std::floor(at.x * 4.0f)), int32_t(std::floor(at.y * 4.0f)) + 16,
                                 int32_t(std::floor(at.z * 4.0f + 0.5f)));
         g_rigworkClient2ServerEvents->pushCreateLift(record);
       },
       [&](MyPlayer& player) { return (pLift = player.getOwnedLift()) != nullptr; }},
      openLift("E on the empty lift opens the import window", false, pLift),
      {"the cart, the player's own, shows in the preview with the camera button and no icon yet",
       [&](MyPlayer&) { iWaited = 0; },
       [&](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         if (window.getGrid().getSelected() != listed("Cart") || window.getPreview().getBodyCount() != 2 ||
             drive::visible("CameraIcon") == nullptr || ++iWaited < 30)
           return false;
         // The path is asked while the window exists and compared after the run; the share of wood
         // is taken before the button is clicked.
         sPicture = ImportGui::iconPicturePath(*listed("Cart"));
         fCellBefore = cellWood();
         return fCellBefore >= 0.0f && !std::filesystem::exists(icon);
       }},
      {"the camera button draws the icon, which becomes the blueprint's and shows in its cell",
       [&](MyPlayer&) {
         iWaited = 0;
         ASSERT_TRUE(drive::clickWidget("CameraIcon"));
       },
       [&](MyPlayer&) {
         // Both must hold: the drawing is no longer pending and the file has arrived in the
         // blueprint's folder.
         if (liftWindow().getImportGui().getPendingIconCount() != 0 || !std::filesystem::exists(icon))
           return false;
         // The cell is drawn again with the new file at a later frame.
         if (++iWaited < 20) return false;
         // The temporary folder goes with the program: its picture is read while it runs.
         sPictureBytes = readAll(sPicture);
         fCellAfter = cellWood();
         // Ends when the cell shows the wood, or after 300 checks at the latest. That is below the
         // limit of a step, so a cell that stays blank is reported by the check after the run,
         // with both shares.
         return fCellAfter > fCellBefore + 0.02f || iWaited > 300;
       },
       "h104-camera-icon"},
  };
  runSteps(vecSteps);
  // rfind with position 0 looks only at the start of the text, so this asks whether the path
  // begins with the temporary folder and the blueprint's id.
  EXPECT_EQ(sPicture.rfind(g_sTempPath + "/icon_" + kCartId, 0), 0u) << sPicture;
  EXPECT_EQ(pngSize(icon), std::make_pair(128u, 128u)) << "the picture is drawn at the icon size";
  // The bytes are compared, which shows that the drawn picture was taken over as it is and not
  // drawn a second time.
  EXPECT_EQ(readAll(icon), sPictureBytes) << "the drawn picture is the blueprint's icon";
  EXPECT_GT(readAll(icon).size(), 2000u) << "the icon holds the cart's picture";
  EXPECT_GT(fCellAfter, fCellBefore + 0.02f) << "the cell, without an icon before, shows the new icon";
}

// A blueprint whose file does not read as a blueprint is refused in the import window before
// anything is sent: selected, it shows the import's own message where its parts would be, its
// Import stays disabled and a click on it builds nothing, and the log names its file. The rest of
// the list works on: the cart selected after them shows its parts and comes onto the lift. Nothing
// of the refused blueprints is written.
TEST_F(BlueprintProgram, AnUnreadableBlueprintIsRefusedWithItsReasonAndTheRestOfTheListStillImports) {
  // One case of a blueprint that cannot be read: what is seeded and the message expected for it.
  struct Broken {
    const char* szLocalId;
    const char* szName;
    std::string sText;
    const char* szMessage;
  };
  // Two kinds of refusal are told apart: text that is not JSON, and JSON without the form of a
  // blueprint. The first case stops after 120 characters, inside the first child, so its brackets
  // are never closed.
  const std::vector<Broken> vecBroken = {
      {"0a1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e11", "Cut short", std::string(kCartBlueprint).substr(0, 120),
       "The blueprint could not be read"},
      {"0b1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e12", "Empty file", "", "The blueprint could not be read"},
      {"0c1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e13", "Not a blueprint", "[1, 2, 3]",
       "The blueprint is not a valid blueprint"},
      {"0d1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e14", "Bodies not a list", R"({"bodies": 7, "version": 4})",
       "The blueprint is not a valid blueprint"},
  };
  seedBlueprint("fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e01", "Cart", kCartBlueprint);
  // The content of the files right after seeding, by path, for the comparison after the run.
  std::map<std::filesystem::path, std::string> mapSeeded;
  for (const Broken& broken : vecBroken) {
    seedBlueprint(broken.szLocalId, broken.szName, broken.sText);
    for (const char* szFile : {"blueprint.json", "description.json"})
      mapSeeded[blueprintFolder() / broken.szLocalId / szFile] =
          readAll(blueprintFolder() / broken.szLocalId / szFile);
  }
  std::shared_ptr<Lift> pLift;
  int iWaited = 0;
  // Owns the step names put together below, since a Step keeps only a pointer to its name.
  std::vector<std::string> vecNames;
  // The pointers from c_str are taken while the vector is still filling. Growth would move the
  // strings, and a short one carries its letters inside the object, so its pointer would dangle.
  // Two names per case are reserved, 8 in all, and no more may be added.
  vecNames.reserve(vecBroken.size() * 2);
  std::vector<Step> vecSteps = {
      {"the lift tool's request puts the player's lift ahead",
       [&](MyPlayer& player) {
         const Vec3 at = player.getPosition();
         CreateLiftRecord record;
         record.position = Vec3i(int32_t(std::floor(at.x * 4.0f)), int32_t(std::floor(at.y * 4.0f)) + 16,
                                 int32_t(std::floor(at.z * 4.0f + 0.5f)));
         g_rigworkClient2ServerEvents->pushCreateLift(record);
       },
       [&](MyPlayer& player) { return (pLift = player.getOwnedLift()) != nullptr; }},
      openLift("E on the empty lift opens the import window", false, pLift),
      {"every seeded blueprint is listed, the cart selected without a message", [](MyPlayer&) {},
       [&](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         // The four broken blueprints are listed beside the cart, 5 in all, so one that cannot be
         // read is not dropped from the grid.
         return window.getGrid().getItemCount() == vecBroken.size() + 1 &&
                window.getGrid().getSelected() == listed("Cart") && window.isImportEnabled() &&
                window.getMessage().empty();
       }},
  };
  // The steps capture the entries of vecBroken by reference and run long after this loop, so that
  // list must stay alive and unchanged until runSteps returns.
  for (const Broken& broken : vecBroken) {
    vecNames.push_back(std::string(broken.szName) + ": selected, its message shows where its parts would be");
    vecSteps.push_back({vecNames.back().c_str(), [&](MyPlayer&) { pressCell(broken.szName); },
                        [&](MyPlayer&) {
                          ImportGui& window = liftWindow().getImportGui();
                          MyGUI::Widget* pMessage = drive::visible("ImportMessage");
                          // The message must be both held by the window and visible. No parts and
                          // no bodies in the preview show that nothing of the previous selection
                          // was left standing.
                          return window.getGrid().getSelected() == listed(broken.szName) &&
                                 window.getMessage() == broken.szMessage && pMessage != nullptr &&
                                 !window.isImportEnabled() && window.getPartGrid().getStacks().empty() &&
                                 window.getPreview().getBodyCount() == 0;
                        },
                        &broken == &vecBroken.front() ? "h73-import-refused" : nullptr});
    vecNames.push_back(std::string(broken.szName) + ": its Import builds nothing and the window stays");
    vecSteps.push_back({vecNames.back().c_str(),
                        [&](MyPlayer&) {
                          // The counter is shared by the steps of the four cases, so it starts
                          // again for each.
                          iWaited = 0;
                          ASSERT_TRUE(drive::clickWidget("Import"));
                        },
                        [&](MyPlayer&) {
                          // More than 30 checks with the window open and the world empty; a build
                          // or a closing window would keep the step from ending.
                          return ++iWaited > 30 && liftWindow().isImportShown() && pLift &&
                                 pLift->getBodies().empty() && hostCreation().vecShapes.empty();
                        }});
  }
  vecSteps.push_back({"the cart selected after them shows its parts and no message",
                      [&](MyPlayer&) { pressCell("Cart"); },
                      [&](MyPlayer&) {
                        ImportGui& window = liftWindow().getImportGui();
                        // After four refusals the window must recover fully: the message is gone
                        // and the cart's three kinds of part are back.
                        return window.getGrid().getSelected() == listed("Cart") && window.isImportEnabled() &&
                               window.getMessage().empty() && drive::visible("ImportMessage") == nullptr &&
                               window.getPartGrid().getStacks().size() == 3;
                      }});
  vecSteps.push_back({"Import builds the cart on the lift",
                      [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Import")); },
                      [&](MyPlayer& player) {
                        pLift = player.getOwnedLift();
                        return !liftWindow().isActive() && pLift && !pLift->getBodies().empty() &&
                               hostCreation().vecReversed.size() == 1;
                      }});
  runSteps(vecSteps);
  // Compares both files of each broken blueprint with what was seeded, so neither selecting it nor
  // clicking Import may rewrite anything.
  for (const auto& [path, sText] : mapSeeded)
    EXPECT_EQ(readAll(path), sText) << path << " is as it was seeded";
  // The count takes in the broken ones, since it asks only whether a blueprint.json exists.
  EXPECT_EQ(blueprintFolders(blueprintFolder()), vecBroken.size() + 1) << "no blueprint was written";
  for (const Broken& broken : vecBroken)
    EXPECT_NE(m_sLog.find(std::string(broken.szLocalId) + "/blueprint.json"), std::string::npos)
        << "the log names the file of " << broken.szName;
}

// The lift tool's request puts the player's lift ahead of the player; pLift follows it.
Step placeLift(std::shared_ptr<Lift>& pLift) {
  // Ends when the player owns a lift. pLift is captured by reference, so the caller's variable has
  // to outlive the steps; the steps after this one read the lift from it.
  return Step{"the lift tool's request puts the player's lift ahead",
              [](MyPlayer& player) {
                const Vec3 at = player.getPosition();
                CreateLiftRecord record;
                record.position =
                    Vec3i(int32_t(std::floor(at.x * 4.0f)), int32_t(std::floor(at.y * 4.0f)) + 16,
                          int32_t(std::floor(at.z * 4.0f + 0.5f)));
                g_rigworkClient2ServerEvents->pushCreateLift(record);
              },
              [&pLift](MyPlayer& player) { return (pLift = player.getOwnedLift()) != nullptr; }};
}

// Delete and Yes in the import window on the player's one blueprint: the grid empties, Import can
// no longer build it, its folder leaves the disk, and the next run of the game does not find it.
TEST_F(BlueprintProgram, DeletingTheLastBlueprintEmptiesTheListAndItStaysGoneAfterARestart) {
  const std::string sLocalId = "fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e21";
  // This is the only blueprint in the folder, so deleting it leaves the grid without a neighbour
  // to select.
  seedBlueprint(sLocalId, "Cart", kCartBlueprint);
  const std::filesystem::path folder = blueprintFolder() / sLocalId;
  std::shared_ptr<Lift> pLift;
  const std::vector<Step> vecSteps = {
      placeLift(pLift),
      openLift("E on the empty lift opens the import window", false, pLift),
      {"the cart is selected and may be imported", [](MyPlayer&) {},
       [](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         return window.getGrid().getSelected() == listed("Cart") && !window.isLoading() &&
                window.isImportEnabled();
       }},
      {"Delete asks", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Delete")); },
       [](MyPlayer&) { return g_rigworkPopUpManager->isActive() && drive::visible("Yes") != nullptr; }},
      {"Yes empties the list, and nothing is left to import",
       [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Yes")); },
       [&](MyPlayer&) {
         // The empty grid must also have no selection; a selection kept from before would leave
         // Import able to build a blueprint whose files are gone.
         ImportGui& window = liftWindow().getImportGui();
         return !g_rigworkPopUpManager->isActive() && window.getGrid().getItemCount() == 0 &&
                !window.getGrid().getSelected() && !window.isImportEnabled() &&
                !std::filesystem::exists(folder);
       },
       "h135-import-after-last-delete"},
  };
  runSteps(vecSteps);
  EXPECT_FALSE(std::filesystem::exists(folder));

  // The next run scans the blueprint folder afresh: the cart is not among its blueprints.
  size_t uBlueprints = 99;
  // A second start of the program in one test, over the same user folder. It calls run directly,
  // and the function returns true on the first frame of play, as one look at the content is
  // enough.
  EXPECT_EQ(run([&](MyPlayer&) {
              uBlueprints = 0;
              // Counts a blueprint with the deleted id and also one that lies in the player's
              // blueprint folder, so the cart coming back under another id would be found too.
              for (const auto& pContent : g_rigworkUgcManager->getContentsOfKind(UgcContentType::Blueprint))
                uBlueprints += pContent->getLocalId().toString() == sLocalId ||
                                       pContent->m_sFolderPath.find(g_sBlueprintsPath) != std::string::npos
                                   ? 1
                                   : 0;
              return true;
            }),
            0);
  // The start value of 99 can only become 0 if the second run reached play and counted, so a run
  // that ended early does not pass.
  EXPECT_EQ(uBlueprints, 0u) << m_sLog;
}

// The host's answer to a save turned into a refusal at the player's end: saving over the imported
// cart keeps its old description, icon and file, and a save under a new name makes no folder and
// links nothing new to the lift.
TEST_F(BlueprintProgram, ASaveTheHostRefusesWritesNothing) {
  const std::string sLocalId = "fd1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e31";
  const std::filesystem::path folder = blueprintFolder() / sLocalId;
  std::filesystem::create_directories(folder);
  // Written by hand instead of through seedBlueprint, because this description has old words to
  // lose. The icon is a short text: only its staying the same matters, not that it is a picture.
  writeAll(folder / "description.json", R"({"name": "Cart", "type": "Blueprint", "localId": ")" + sLocalId +
                                            R"(", "version": 0, "description": "Old words"})");
  writeAll(folder / "blueprint.json", kCartBlueprint);
  writeAll(folder / "icon.png", "old icon");
  // Read back from the disk, so the later comparison is with the bytes as they were stored.
  const std::string sOldDescription = readAll(folder / "description.json");
  std::shared_ptr<Lift> pLift;
  bool bSawPending = false;
  // Sets the text of a box in the export window directly, without keys, since typing is not what
  // this test is about. The cast gives null for a widget of another type, which the ASSERT
  // reports.
  const auto setText = [](const char* szWidget, const char* szText) {
    auto* pBox = liftWindow().getExportGui().getRoot()->findWidget(szWidget)->castType<MyGUI::EditBox>(false);
    ASSERT_NE(pBox, nullptr) << szWidget;
    pBox->setCaption(szText);
  };
  // Ends once a save was seen under way and is over.
  const auto saveEnded = [&](MyPlayer&) {
    // A save that has not begun looks the same as one that is over. Remembering that it was
    // pending once tells the two apart, so the step cannot end before the save has started.
    bSawPending = bSawPending || liftWindow().getExportGui().isSavePending();
    return bSawPending && !liftWindow().getExportGui().isSavePending();
  };
  const std::vector<Step> vecSteps = {
      placeLift(pLift),
      openLift("E on the empty lift opens the import window", false, pLift),
      {"the cart is selected", [](MyPlayer&) {},
       [](MyPlayer&) {
         return liftWindow().getImportGui().getGrid().getSelected() == listed("Cart") &&
                !liftWindow().getImportGui().isLoading() && liftWindow().getImportGui().isImportEnabled();
       }},
      {"Import builds the cart on the lift", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Import")); },
       [&](MyPlayer& player) {
         // The cart is still built by the host in the ordinary way; its answers are changed only
         // in a later step.
         pLift = player.getOwnedLift();
         return !liftWindow().isActive() && pLift && !pLift->getBodies().empty();
       }},
      openLift("E opens the export window", true, pLift),
      {"the host's answers turn into refusals; new words are typed",
       [&](MyPlayer&) {
         auto* pPlay = dynamic_cast<PlayState*>(g_rigwork->getCurrentState().get());
         ASSERT_NE(pPlay, nullptr);
         ASSERT_NE(pPlay->getNetworkClient(), nullptr);
         // Takes the place of the client's handler for the rest of the run, so both saves below
         // get it. The host's text is dropped and the window is handed an empty one, which stands
         // for the refusal.
         pPlay->getNetworkClient()->m_onExportedBlueprint = [](const std::string&) {
           liftWindow().onBlueprintReceived(std::string());
         };
         setText("Description", "New words");
       },
       [](MyPlayer&) { return true; }},
      {"Save asks before writing over the cart", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Save")); },
       [](MyPlayer&) { return g_rigworkPopUpManager->isActive() && drive::visible("Yes") != nullptr; }},
      {"Yes asks the host, which refuses", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Yes")); },
       saveEnded},
      {"the cart's files are as they were", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // The files are read from the disk and the description also from the content in memory,
         // so new words kept only in the window's data would be noticed too.
         EXPECT_EQ(readAll(folder / "description.json"), sOldDescription);
         EXPECT_EQ(readAll(folder / "icon.png"), "old icon");
         EXPECT_EQ(readAll(folder / "blueprint.json"), kCartBlueprint);
         EXPECT_EQ(listed("Cart")->getDescription(), "Old words");
         return true;
       }},
      {"Escape closes the window", [](MyPlayer&) { press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [](MyPlayer&) { return !liftWindow().isActive(); }},
      openLift("E opens the export window again", true, pLift),
      {"a new name is given and saved",
       [&](MyPlayer&) {
         // The mark is still set from the first save. Without clearing it, saveEnded would hold at
         // its first check and the second save would not be waited for.
         bSawPending = false;
         setText("Name", "Fresh name");
         ASSERT_TRUE(drive::clickWidget("Save"));
       },
       saveEnded},
      {"no folder was made and the lift links nothing new", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // Folders are counted whether or not they hold a blueprint.json, so one made for the save
         // and left empty would be found.
         size_t uFolders = 0;
         for (const auto& entry : std::filesystem::directory_iterator(blueprintFolder()))
           uFolders += entry.is_directory() ? 1 : 0;
         EXPECT_EQ(uFolders, 1u);
         const std::shared_ptr<UgcBase> pLinked = liftWindow().getLiftBlueprint(pLift);
         // The lift may be linked to the imported cart or to nothing, but not to a blueprint under
         // the new name.
         EXPECT_TRUE(!pLinked || pLinked->m_sName == "Cart");
         EXPECT_EQ(g_rigworkUgcManager->findBlueprintByName("Fresh name"), nullptr);
         return true;
       }},
  };
  runSteps(vecSteps);
}

// A blueprint that names a workshop item another creator's blueprint was shared as is not saved
// over: Save, and Yes to the overwrite question, end in the not-the-creator message; nothing goes
// to the host and the blueprint's files stay as they were.
TEST_F(BlueprintProgram, SavingOverABlueprintSharedAsAnotherCreatorsItemIsRefused) {
  const std::string sLocalId = "fe1c7c8e-5a3b-4c11-9d5e-0a6b7c8d9e32";
  const std::filesystem::path folder = blueprintFolder() / sLocalId;
  std::filesystem::create_directories(folder);
  // The fileId in the player's own description claims the item written below, whose localId is a
  // different one. That mismatch is what makes the item another creator's.
  writeAll(folder / "description.json", R"({"name": "Cart", "type": "Blueprint", "localId": ")" + sLocalId +
                                            R"(", "version": 0, "fileId": 4711})");
  writeAll(folder / "blueprint.json", kCartBlueprint);
  // The item the cart names is another creator's blueprint in the workshop folder.
  const std::filesystem::path item = blueprintFolder().parent_path() / "Workshop" / "4711";
  std::filesystem::create_directories(item);
  writeAll(
      item / "description.json",
      R"({"name": "Someone's cart", "type": "Blueprint", "version": 0, "localId": "0f0f0f0f-5a3b-4c11-9d5e-0a6b7c8d9e33"})");
  writeAll(item / "blueprint.json", kCartBlueprint);
  const std::string sOldDescription = readAll(folder / "description.json");
  std::shared_ptr<Lift> pLift;
  // Remembers whether a save was ever seen pending while the step waited, as a single look at its
  // end could come too late.
  bool bAsked = false;
  const std::vector<Step> vecSteps = {
      placeLift(pLift),
      openLift("E on the empty lift opens the import window", false, pLift),
      {"a click selects the cart", [](MyPlayer&) {},
       [](MyPlayer&) {
         ImportGui& window = liftWindow().getImportGui();
         // Here the cell is pressed until the cart is selected, so the test does not depend on
         // which blueprint the window selects when it opens.
         if (window.getGrid().getSelected() != listed("Cart")) {
           if (MyGUI::Widget* pCell = window.getGrid().findCell(listed("Cart"))) {
             const MyGUI::IntPoint point = drive::middle(pCell);
             drive::click(point.left, point.top);
           }
           return false;
         }
         return !liftWindow().getImportGui().isLoading() && liftWindow().getImportGui().isImportEnabled();
       }},
      {"Import builds the cart on the lift", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Import")); },
       [&](MyPlayer& player) {
         pLift = player.getOwnedLift();
         return !liftWindow().isActive() && pLift && !pLift->getBodies().empty();
       }},
      openLift("E opens the export window", true, pLift),
      {"Save asks before writing over the cart", [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Save")); },
       [](MyPlayer&) { return g_rigworkPopUpManager->isActive() && drive::visible("Yes") != nullptr; }},
      {"Yes ends in the not-the-creator message and sends nothing",
       [](MyPlayer&) { ASSERT_TRUE(drive::clickWidget("Yes")); },
       [&](MyPlayer&) {
         // The overwrite question may still be showing at the first checks, so the text of the
         // pop-up is compared and not just its presence.
         const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
         // Noted before the step can end, so a save pending at the same moment as the message is
         // caught as well.
         bAsked = bAsked || liftWindow().getExportGui().isSavePending();
         return pShown != nullptr && pShown->sMessage == "#{ALERT_NOT_THE_CREATOR_OF_BLUEPRINT}";
       },
       "h175-not-the-creator"},
      {"the cart's files are as they were", [](MyPlayer&) {},
       [&](MyPlayer&) {
         // A pending save would mean that the host had been asked; the refusal has to come before
         // that.
         EXPECT_FALSE(bAsked) << "no save was under way";
         EXPECT_FALSE(liftWindow().getExportGui().isSavePending());
         EXPECT_EQ(readAll(folder / "description.json"), sOldDescription);
         EXPECT_EQ(readAll(folder / "blueprint.json"), kCartBlueprint);
         return true;
       }},
  };
  runSteps(vecSteps);
}

} // namespace blueprint_program_test
