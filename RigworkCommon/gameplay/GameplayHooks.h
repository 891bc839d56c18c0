#pragma once
// The services the gameplay layer needs from the layers above it, filled at start-up by the layer
// that provides them (setGameplayHooks); every hook may be empty. Set and read on the logic task.

class IBuilderGuideCreations;

struct GameplayHooks {
  // The creations a builder guide compares and transforms (BuilderGuide.h). Without it, a guide
  // counts no built stage.
  IBuilderGuideCreations* pBuilderGuideCreations = nullptr;
};

void setGameplayHooks(const GameplayHooks& hooks);
const GameplayHooks& getGameplayHooks();
