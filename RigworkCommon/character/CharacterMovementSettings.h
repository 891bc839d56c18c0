#pragma once
// Movement values of a character, filled from its definition.
struct CharacterMovementSettings {
  float moveSpeed = 4.0f;
  float slowDownSpeed = 2.5f;
  float crouchSpeed = 3.0f;
  float sprintSpeed = 8.0f;
  float jumpImpulse = 7.0f;
  float radius = 0.3f;
  float height = 1.4f;
  float crouchHeight = 0.8f;
  float mass = 75.0f;
  // How far moving characters are heard (no definition key sets them).
  float fCrouchNoiseRadius = 2.0f;
  float fSprintNoiseRadius = 9.0f;
  float fWalkNoiseRadius = 6.0f;
  bool canSwim = true;
  bool bStatic = false;
  friend bool operator==(const CharacterMovementSettings&, const CharacterMovementSettings&) = default;
};
