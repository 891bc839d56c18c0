#pragma once
// Bullet's process-wide contact-added callback: called for every new contact point of objects
// flagged for custom material callbacks. It adjusts nothing yet.
class btCollisionObjectWrapper;
class btManifoldPoint;

bool onContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0,
                    int iIndex0, const btCollisionObjectWrapper* pObject1, int iPart1, int iIndex1);
