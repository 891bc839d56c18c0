#pragma once
// The local player: the player of this machine's user, its character, its input and its view.
// Created once the host has sent the local user's player; driven by the game instance's frame
// (preTick, update, frameUpdate on the main thread, logicUpdate in the logic task, postTick after
// the tasks) and by the play state's input routing.
#include "core/input/InputTarget.h"
#include "core/math/MathTypes.h"

#include <cstdint>

class MyPlayer : public InputTarget {
public:
  explicit MyPlayer(int32_t iPlayerId);
  ~MyPlayer() override;
  MyPlayer(const MyPlayer&) = delete;
  MyPlayer& operator=(const MyPlayer&) = delete;

  void initialize();
  void shutdown();
  void preTick();
  void update(float fDt);
  void logicUpdate(float fDt);
  void frameUpdate(float fDt);
  void postTick(uint32_t uTickCount);

  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;

  int32_t getPlayerId() const { return m_iPlayerId; }
  // The character of the player; -1 while it has none.
  int32_t getCharacterId() const;
  Mat4 getViewMatrix() const;
  float getFieldOfView() const { return m_fFieldOfView; }
  Vec3 getPosition() const;

private:
  int32_t m_iPlayerId;
  float m_fFieldOfView = 60.0f;
};

extern MyPlayer* g_rigworkMyPlayer;
