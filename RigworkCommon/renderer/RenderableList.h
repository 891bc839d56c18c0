#pragma once
// The renderables one scene of the render state manager draws: the scene itself, by its older name.
#include "renderer/RenderScene.h"

using RenderableList = rend::RenderScene;
