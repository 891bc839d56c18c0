-- A unit script that keeps the time of every unit update it is given, for the game cycle tests.
UnitUpdate = class()

function UnitUpdate.server_onUnitUpdate(self, dt)
  self.updates = self.updates or {}
  self.updates[#self.updates + 1] = dt
end
