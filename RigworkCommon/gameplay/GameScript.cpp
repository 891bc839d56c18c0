#include "gameplay/GameScript.h"

#include "core/Assert.h"
#include "network/SharedCore.h"

GameScript::GameScript() {
  RW_ASSERT(g_rigworkGameScript == nullptr);
  g_rigworkGameScript = this;
}

GameScript::~GameScript() {
  RW_ASSERT(g_rigworkGameScript == this);
  g_rigworkGameScript = nullptr;
}
