#pragma once
// One frame of the play state's cycle for a game run without a window, as the headless game tests
// drive it: the ticks a 25 ms frame gives, the frame's update and world tasks, then the tick.
#include "Boltvale/shell/GameInstance.h"
#include "core/FrameGlobals.h"
#include "core/task/TaskManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <string>

inline void playHeadlessFrame(GameInstance& game, TaskManager& tasks) {
  g_uSyncedTicks = 0;
  GameInstance::accumulateTicks(game.getTicks(), 0.025f);
  g_uTickCount = game.getTicks().m_uTickCount;
  g_uCurrentTick = game.getTicks().m_uTick;
  game.update(0.025f);
  game.startWorldTasks(tasks);
  game.frameUpdate(0.025f);
  tasks.runInCollection(&game);
  tasks.waitForCollection();
  game.tick(0.025f);
}

// The uuid of the loaded shape of that name; nil when none has it.
inline Uuid shapeNamed(const std::string& sName) {
  for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
    if (definition.m_name == sName) return uuid;
  return Uuid();
}
