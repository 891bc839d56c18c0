-- A world script: cell callbacks and a colour callback of the unit kind.
WorldProbe = class()

function WorldProbe.server_onCellLoaded(self, x, y)
  self.cells = (self.cells or "") .. x .. "," .. y .. ";"
end

function WorldProbe.client_onCellLoaded(self, x, y)
  self.clientCells = (self.clientCells or "") .. x .. "," .. y .. ";"
end
