// What presses against a character: the contacts of one tick crush it when two or more things
// touch it at once (the host tells its owner), and every tick starts with none.
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "network/NetObjManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace character_contacts_test {

namespace {

TEST(CharacterContacts, TwoContactsInATickCrushAFreeCharacterOnTheHostAndEachTickStartsEmpty) {
  struct Case {
    const char* szName;
    int iContacts;
    bool bSeated;
    bool bHost;
    int iCrushes;
  };
  const Case arrCases[] = {
      {"two things at once", 2, false, true, 1},
      {"one thing", 1, false, true, 0},
      {"seated", 3, true, true, 0},
      {"on a client", 2, false, false, 0},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::optional<NetObjManager> host;
    if (c.bHost) host.emplace();
    int iCrushes = 0;
    CharacterOwnerScripts owners;
    owners.fnServerCrush = [&](const Character&) { ++iCrushes; };
    const CharacterOwnerScripts* pPrevious = getCharacterOwnerScripts();
    setCharacterOwnerScripts(&owners);
    {
      CharacterManager characters;
      auto pCharacter = std::make_shared<Character>(7);
      pCharacter->m_bSeated = c.bSeated;
      characters.addCharacter(pCharacter);
      for (int i = 0; i < c.iContacts; ++i)
        pCharacter->addContact(uint8_t(1), 100 + i);
      characters.tickCharacters();
      EXPECT_EQ(iCrushes, c.iCrushes);
      EXPECT_TRUE(pCharacter->getContacts().empty()) << "the next tick starts with none";
      // Ticks without contacts tell nobody again.
      characters.tickCharacters();
      characters.tickCharacters();
      EXPECT_EQ(iCrushes, c.iCrushes);
      characters.removeCharacter(7);
    }
    setCharacterOwnerScripts(pPrevious);
  }
}

} // namespace

} // namespace character_contacts_test
