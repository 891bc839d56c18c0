// The local player's use and tinker keys on the part it aims at: pressed, held while the aim stays
// on the part's shape, and let go when the key comes up, the aim leaves or the part goes.
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/input/InputEvent.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace part_use_test {

namespace {

// A part that notes what the player does with it.
class UseProbe : public ControllerBase {
public:
  explicit UseProbe(uint32_t uId) : ControllerBase(uId, 4) {}
  bool canInteract(const std::shared_ptr<Character>&) const override { return bUsable; }
  bool onInteract(const std::shared_ptr<Character>& p) override { return note("use", p); }
  bool onInteractRelease(const std::shared_ptr<Character>& p) override { return note("release", p); }
  bool canTinker(const std::shared_ptr<Character>&) const override { return bTinkerable; }
  bool onTinker(const std::shared_ptr<Character>& p) override { return note("tinker", p); }
  bool onTinkerRelease(const std::shared_ptr<Character>& p) override { return note("untinker", p); }
  // Each call appends its word to sLog, with a comma between entries, so two calls read
  // "use,release". A "?" follows the word if the character is null or its id is not 40, so a test
  // that compares the log with plain words also checks who was passed in.
  bool note(const char* szWhat, const std::shared_ptr<Character>& p) {
    sLog += std::string(sLog.empty() ? "" : ",") + szWhat + (p && p->getId() == 40 ? "" : "?");
    return true;
  }
  bool bUsable = true, bTinkerable = true;
  std::string sLog;
};

// Fills in only the kind, the key code and the up or down flag; the other fields keep their
// defaults.
InputEvent key(int32_t iKey, bool bReleased) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iKey;
  event.key.iReleased = bReleased ? 1 : 0;
  return event;
}

class PartUseTest : public ::testing::Test {
protected:
  PartUseTest() {
    m_bindings.setDefaults();
    m_characters.addCharacter(std::make_shared<Character>(40));
    std::shared_ptr<Player> pPlayer = m_players.addPlayer(3);
    // The same id that note() checks for: a use on behalf of another character would log "use?"
    // and fail the comparison.
    pPlayer->m_iCharacterId = 40;
    pPlayer->m_iScriptRef = 1; // its script instance: without one the input is swallowed
    auto pBody = std::make_shared<DynamicBody>(1u);
    pBody->setWorldId(1);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    // Shapes 500 and 501 sit side by side on body 1, at x = 0 and x = 1. Only the first gets the
    // part further down, so child index 0 aims at the part and child index 1 at a plain block of
    // the same body.
    for (uint32_t i = 0; i < 2; ++i) {
      auto pShape = std::make_shared<ChildShape>(500 + i, Uuid(), Vec3i(int32_t(i), 0, 0), Vec3i(0, 0, 1),
                                                 Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    m_pPart = probe(9);
    // The shape refers to its part by id, not by pointer. Index 0 has to be the shape that
    // childIndex 0 aims at, so the order of merging above matters.
    m_creations.getBodyChildShapes(1)[0]->m_uControllerId = 9;
  }
  // Returns a shared pointer as well as registering the part, so a test can still read the log
  // after the manager has dropped the controller.
  std::shared_ptr<UseProbe> probe(uint32_t uId) {
    auto p = std::make_shared<UseProbe>(uId);
    NetObj::setSelf(p);
    m_creations.addController(uId, p);
    return p;
  }
  // Builds a hit. Aiming at nothing is written as a default RaycastResult instead, and a joint
  // target leaves uChild at 0.
  static RaycastResult aimAt(PhysicsProxyType eType, uint32_t uObject, uint32_t uChild = 0) {
    RaycastResult target;
    target.valid = 1;
    target.type = eType;
    target.objectId = uObject;
    target.childIndex = uChild;
    return target;
  }
  // One frame: the key events, then the player's use and tinker steps with that aim.
  void frame(const std::vector<InputEvent>& vecEvents, const RaycastResult& target) {
    // All events of the frame go in before either step runs, so a press and a release in the same
    // list have both arrived by the time updateUse looks at the buttons.
    for (const InputEvent& event : vecEvents)
      event.key.iReleased ? m_player.onKeyReleased(event) : m_player.onKeyPressed(event);
    m_player.updateUse(target);
    m_player.updateTinker(target);
    // Comes last so that the use step and the tinker step both see this frame's button changes
    // before the frame is closed.
    m_player.endButtonFrame();
  }

  KeyBindings m_bindings;
  CreationManager m_creations;
  PlayerManager m_players;
  CharacterManager m_characters;
  // The id matches the player added in the constructor. Being declared after the managers, this
  // player is built after them and destroyed before them.
  MyPlayer m_player{3};
  std::shared_ptr<UseProbe> m_pPart;
};

TEST_F(PartUseTest, KeysPressHoldAndReleaseTheAimedPart) {
  const RaycastResult onPart = aimAt(PhysicsProxyType::Body, 1, 0);
  const RaycastResult onBlock = aimAt(PhysicsProxyType::Body, 1, 1); // the body's other shape
  const RaycastResult nothing;
  // szLog is everything noted since the row began, not just this frame's notes. In the first row
  // the held frame expects "use" again, so a second use while holding would give "use,use" and
  // fail.
  struct Frame {
    std::vector<InputEvent> vecEvents;
    RaycastResult target;
    const char* szLog; // the part's notes after the frame
  };
  struct Row {
    const char* szName;
    bool bUsable, bTinkerable;
    std::vector<Frame> vecFrames;
  };
  // The rows share one player and one part, so a row may start only from an idle player. Some rows
  // end with a key still down, such as the ones where the aim leaves, and the frames after each
  // row clean that up.
  const Row rows[] = {
      {"use, hold, release",
       true,
       true,
       {{{key('E', false)}, onPart, "use"},
        {{}, onPart, "use"},
        {{key('E', true)}, onPart, "use,release"},
        {{}, onPart, "use,release"}}},
      {"pressed and released in one frame: released the next",
       true,
       true,
       {{{key('E', false), key('E', true)}, onPart, "use"}, {{}, onPart, "use,release"}}},
      {"the aim leaves while held",
       true,
       true,
       {{{key('E', false)}, onPart, "use"}, {{}, onBlock, "use,release"}}},
      {"the aim leaves to nothing",
       true,
       true,
       {{{key('E', false)}, onPart, "use"}, {{}, nothing, "use,release"}}},
      {"a part that refuses use",
       false,
       true,
       {{{key('E', false)}, onPart, ""}, {{key('E', true)}, onPart, ""}}},
      {"a press aimed elsewhere", true, true, {{{key('E', false)}, onBlock, ""}, {{}, onPart, ""}}},
      {"tinker, hold, release",
       true,
       true,
       {{{key('U', false)}, onPart, "tinker"},
        {{}, onPart, "tinker"},
        {{key('U', true)}, onPart, "tinker,untinker"}}},
      {"a part that refuses tinkering", true, false, {{{key('U', false)}, onPart, ""}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    m_pPart->sLog.clear();
    m_pPart->bUsable = r.bUsable;
    m_pPart->bTinkerable = r.bTinkerable;
    int iFrame = 0;
    for (const Frame& f : r.vecFrames) {
      // Adds the zero-based frame number to a failure message, next to the row's name.
      SCOPED_TRACE(iFrame++);
      frame(f.vecEvents, f.target);
      EXPECT_EQ(m_pPart->sLog, f.szLog);
    }
    // Every row ends with both keys up and nothing held.
    frame({key('E', true), key('U', true)}, nothing);
    // A release can take effect one frame late, as the row with press and release in one frame
    // shows, so an empty frame runs before the state is expected to be idle and both ids to be -1.
    frame({}, nothing);
    EXPECT_EQ(m_player.getUseState(), MyPlayer::kButtonIdle);
    EXPECT_EQ(m_player.getInteractedId(), -1);
    EXPECT_EQ(m_player.getTinkeredId(), -1);
  }
}

TEST_F(PartUseTest, APartThatGoesWhileHeldIsForgotten) {
  frame({key('E', false)}, aimAt(PhysicsProxyType::Body, 1, 0));
  // Confirms that the part is really held first; otherwise the -1 at the end could just be the
  // value from before the press.
  EXPECT_EQ(m_player.getInteractedId(), 9);
  // Only the manager's entry goes. m_pPart keeps the object alive, so a release wrongly sent to it
  // would still show in its log.
  m_creations.removeController(9);
  frame({key('E', true)}, aimAt(PhysicsProxyType::Body, 1, 0));
  EXPECT_EQ(m_pPart->sLog, "use") << "no release for a part that went";
  EXPECT_EQ(m_player.getInteractedId(), -1);
}

TEST_F(PartUseTest, ThePartOfASuspensionOrPistonIsUsedAndLetGoInOneFrame) {
  auto pPiston = std::make_shared<PistonJoint>(77u, Uuid(), 0xFFFFFFFFu);
  NetObj::setSelf(pPiston);
  ASSERT_TRUE(m_creations.addJoint(pPiston));
  auto pHosted = probe(12);
  pPiston->m_uControllerId = 12;
  frame({key('E', false)}, aimAt(PhysicsProxyType::Joint, 77));
  // One frame with only a key press yields both notes: a part reached through a joint is not held,
  // unlike one on a shape, which waits for the key to come up or the aim to leave.
  EXPECT_EQ(pHosted->sLog, "use,release");
  // Tinkering reaches only the parts of shapes.
  frame({key('E', true), key('U', false)}, aimAt(PhysicsProxyType::Joint, 77));
  // The unchanged log covers two things: letting E go sends no second release, and U adds no
  // "tinker" although the probe allows tinkering by default.
  EXPECT_EQ(pHosted->sLog, "use,release");
}

} // namespace

} // namespace part_use_test
