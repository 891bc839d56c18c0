-- The bench: a survivor sits down on it with the interact key and gets up again with the interact
-- or the jump key. The seat is the host's to give: the sitter's client asks for it (the same request
-- sits a survivor down or lets the one sitting there get up), and one bench seats one survivor.

Bench = class()

function Bench.client_canInteract( self, character )
	local sitter = self.harvestable:getSeatCharacter()
	return sitter == nil or sitter:getId() == character:getId()
end

function Bench.client_onInteract( self, character, state )
	if not state then
		return
	end
	local sitter = self.harvestable:getSeatCharacter()
	if sitter ~= nil and sitter:getId() ~= character:getId() then
		return
	end
	self.harvestable:setSeatCharacter( character )
end

-- Sitting here, the interact and jump keys get the survivor up; the others do nothing.
function Bench.client_onAction( self, action, state )
	if state and ( action == bv.interactable.actions.use or action == bv.interactable.actions.jump ) then
		local sitter = self.harvestable:getSeatCharacter()
		if sitter ~= nil then
			self.harvestable:setSeatCharacter( sitter )
		end
	end
	return true
end
