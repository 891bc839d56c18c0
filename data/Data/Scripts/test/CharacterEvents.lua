-- A character class that keeps the events its host sent it.
EventCharacter = class()
function EventCharacter.client_onEvent(self, text)
	self.events = self.events or {}
	self.events[#self.events + 1] = text
end
function EventCharacter.client_onGraphicsLoaded(self)
	self.graphics = self.graphics or {}
	self.graphics[#self.graphics + 1] = "loaded"
end
function EventCharacter.client_onGraphicsUnloaded(self)
	self.graphics = self.graphics or {}
	self.graphics[#self.graphics + 1] = "unloaded"
end
