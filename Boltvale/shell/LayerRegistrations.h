#pragma once
// The program's start-up wiring: the registration points that lower layers offer are filled here,
// once, before any game state is created.

// Registers the controller classes with the shape database, what projectiles meet above the
// physics layer with the projectile hooks, and the object kinds' save columns with the network
// layer and the save database, and the namespaces every script VM gets (bv.noise) with the
// VMs' global registration list.
void registerLayerHooks();
