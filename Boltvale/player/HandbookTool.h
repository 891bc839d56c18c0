#pragma once
// The handbook as a book in the character's hand. The handbook window decides what is shown; the
// tool only takes the book out, holds it up to read while the window is open, closes it and puts
// it away, in third person on every machine and in first person for the local player, with its
// equip and unequip sounds. Opened while another item is held, the window equips the handbook for
// the time it is open: "equip_use" takes the book straight to the reading pose and
// "close_unequip" puts it straight away. No network data of its own. Main thread, or the game
// instance's task while the main thread waits for it.
#include "Boltvale/player/ClientTool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ToolManagerBase;

class HandbookTool : public ClientTool {
public:
  // The eight states of both machines: name, animation, the state after it, and whether it loops
  // whatever its animation says (the others loop as their animation was loaded).
  struct StateRow {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    bool bAlwaysLooping;
  };
  static const std::array<StateRow, 8> kStates;
  // The third-person movement slots the handbook sets, from "idle" on (the swimming ones keep
  // what they hold).
  static const std::array<const char*, 14> kMovement;

  // Both machines' fades, third person first, after the models and lengths the loading owed
  // (catchUpLoadedAnimations).
  void update(float fDt) override;
  // "equip_use" counts as "equip" and "close_unequip" as "unequip" for the equipped flag; each
  // event picks the states it names. Always answers true.
  bool onAction(const std::string& sName, bool bFromServer) override;
  // The primary button's press opens the handbook window; the tool takes the buttons every frame
  // it is held and leaves the removal alone.
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;

  bool areFpAnimationsReady() const { return m_bFpAnimationsReady; }
  // Loads each of the handbook's renderable files once a run so that the cache holds them; a file
  // not shipped is logged and skipped. Answers how many loaded (0 after the first call).
  static size_t preloadRenderables();

private:
  void buildStates(ToolAnimationMachine& machine, bool bFirstPerson) const;
  void playSound(const char* szEvent) const;

  bool m_bFpAnimationsReady = false;
};

// Every tool definition of the kind "handbook" (ToolManagerBase::kindOf) gets a HandbookTool for
// each of its tools; the handbook's models are preloaded when any does. Answers how many kinds it
// registered.
size_t registerHandbookTools(ToolManagerBase& tools);
