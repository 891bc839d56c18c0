#pragma once
// The drawn form of one lift of the shown world: attached to its lift while the client shows it,
// at the level the client eases toward the lift's level once a frame. Nothing draws it yet. Main
// thread.
#include <memory>
#include <utility>

class Lift;

class LiftGraphics {
public:
  explicit LiftGraphics(std::weak_ptr<Lift> pLift) : m_pLift(std::move(pLift)) {}
  LiftGraphics(const LiftGraphics&) = delete;
  LiftGraphics& operator=(const LiftGraphics&) = delete;

  // Empty once detached or once the lift is gone.
  std::shared_ptr<Lift> getLift() const { return m_pLift.lock(); }
  void detach() { m_pLift.reset(); }
  void setShownLevel(float fLevel) { m_fShownLevel = fLevel; }
  float getShownLevel() const { return m_fShownLevel; }

private:
  std::weak_ptr<Lift> m_pLift;
  float m_fShownLevel = 0.0f;
};
