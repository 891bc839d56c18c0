-- A script class that records every callback it receives, for the script manager tests.
Probe = class()

local function note(self, text)
  self.log = self.log or {}
  self.log[#self.log + 1] = text
end

function Probe.server_onCreate(self) note(self, "server_onCreate") end
function Probe.client_onCreate(self) note(self, "client_onCreate") end
function Probe.server_onDestroy(self) note(self, "server_onDestroy") end
function Probe.client_onDestroy(self) note(self, "client_onDestroy") end

function Probe.server_onFixedUpdate(self, dt)
  self.serverTicks = (self.serverTicks or 0) + 1
  self.tickLength = dt
end

function Probe.client_onFixedUpdate(self, dt)
  self.clientTicks = (self.clientTicks or 0) + 1
  if self.failFixed then error("fixed update failed") end
end

function Probe.client_onUpdate(self, dt)
  self.frames = (self.frames or 0) + 1
  self.frameTime = dt
  if self.failUpdate then error("update failed") end
end

function Probe.ping(self, data)
  note(self, "ping:" .. tostring(data))
  if data == "again" then bv.event.sendToSelf(self.ref, "ping", "second") end
  return "pong"
end

function Probe.server_onPlayerJoined(self, player, isNew)
  note(self, "joined:" .. tostring(player) .. ":" .. tostring(isNew))
end

function Probe.server_onReset(self) note(self, "server_onReset") end
function Probe.client_onLoadingScreenLifted(self) note(self, "lifted") end

function Probe.client_onClientDataUpdate(self, data, channel)
  note(self, "clientData:" .. tostring(data) .. ":" .. channel)
end

function Probe.fromNetwork(self, data, player)
  note(self, "net:" .. tostring(data) .. ":" .. tostring(player))
end

-- A class function that fails while making the instance.
function Broken()
  error("construction failed")
end
