-- A character class that keeps the events its host sent it.
EventCharacter = class()
function EventCharacter.client_onEvent(self, text)
	self.events = self.events or {}
	self.events[#self.events + 1] = text
end
