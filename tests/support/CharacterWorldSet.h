#pragma once
// The three worlds a character stands in (dynamics, tick ray-cast and drawn ray-cast), empty, for
// the suites that seat or place a character without ground under it.
#include "character/Character.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

struct CharacterWorldSet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase[3];
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase[0], &solver, &config};
  btCollisionWorld tick{&dispatcher, &broadphase[1], &config};
  btCollisionWorld drawn{&dispatcher, &broadphase[2], &config};

  CharacterWorlds worlds() { return CharacterWorlds{&dynamics, &tick, &drawn, nullptr}; }
};
