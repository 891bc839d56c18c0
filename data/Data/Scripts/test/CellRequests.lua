-- Records the calls that answer its cell requests, for the world binding tests.
CellRequests = class()

function CellRequests.onCell(self, ...)
  self.calls = (self.calls or 0) + 1
  self.args = { n = select("#", ...), ... }
end

function CellRequests.onReload(self, ...)
  self.reloads = (self.reloads or 0) + 1
  self.reloadArgs = { n = select("#", ...), ... }
end
