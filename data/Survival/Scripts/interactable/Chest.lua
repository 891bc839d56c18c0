-- The storage chest: twenty slots of the host's that stay with the chest. E opens the container
-- window with the chest above the player's inventory and hotbar; every item moved by dragging or
-- Shift-clicking is a container transaction the host checks and applies, and the window shows what
-- the host then holds.
Chest = class()
Chest.maxParentCount = 0
Chest.maxChildCount = 0
Chest.slots = 20
Chest.stackSize = 256

-- Server ------------------------------------------------------------------------------------------

function Chest.server_onCreate( self )
	-- A chest loaded from a save has its container back already.
	if self.interactable:getContainer( 0 ) == nil then
		self.interactable:addContainer( 0, self.slots, self.stackSize )
	end
end

-- Client ------------------------------------------------------------------------------------------

function Chest.client_onCreate( self )
	self.gui = bv.gui.createContainerGui()
end

function Chest.client_onDestroy( self )
	if self.gui ~= nil then
		self.gui:destroy()
		self.gui = nil
	end
end

function Chest.client_onInteract( self, character, state )
	if not state or self.gui == nil then
		return
	end
	local chest = self.interactable:getContainer( 0 )
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if chest == nil or inventory == nil then
		return
	end
	self.gui:setContainer( "UpperGrid", chest )
	self.gui:setContainer( "LowerGrid", inventory )
	self.gui:open()
end
