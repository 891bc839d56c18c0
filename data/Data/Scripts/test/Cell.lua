-- A world script: cell callbacks and a colour callback of the unit kind.
WorldProbe = class()

function WorldProbe.server_onCellLoaded(self, x, y)
  self.cells = (self.cells or "") .. x .. "," .. y .. ";"
end

function WorldProbe.client_onCellLoaded(self, x, y)
  self.clientCells = (self.clientCells or "") .. x .. "," .. y .. ";"
end

-- A world script that writes down every cell callback it hears, and the parts made in its world.
CellRecorder = class()

local function note(self, what, x, y)
  self.heard = (self.heard or "") .. what .. " " .. x .. "," .. y .. ";"
end

function CellRecorder.server_onCellCreated(self, x, y) note(self, "created", x, y) end
function CellRecorder.server_onCellLoaded(self, x, y) note(self, "loaded", x, y) end
function CellRecorder.server_onCellUnloaded(self, x, y) note(self, "unloaded", x, y) end
function CellRecorder.client_onCellLoaded(self, x, y) note(self, "client loaded", x, y) end
function CellRecorder.client_onCellUnloaded(self, x, y) note(self, "client unloaded", x, y) end

function CellRecorder.server_onInteractableCreated(self, part)
  self.heard = (self.heard or "") .. "part " .. type(part) .. ";"
end
