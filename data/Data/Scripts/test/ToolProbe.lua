-- Tool scripts for the scripted tool's tests: each notes the callbacks it gets in self.calls.
local function note( self, text )
	self.calls[#self.calls + 1] = text
end

ToolProbe = class()

function ToolProbe.client_onCreate( self )
	self.calls = {}
	self.hasData = self.data ~= nil
	if type( self.data ) == "table" then
		self.dataReach = self.data.reach
	end
end

function ToolProbe.client_onEquip( self, fromServer )
	note( self, "equip " .. tostring( fromServer ) )
end

function ToolProbe.client_onUnequip( self, fromServer )
	note( self, "unequip " .. tostring( fromServer ) )
end

function ToolProbe.client_onEquippedUpdate( self, primaryState, secondaryState, forceBuild )
	note( self, "update " .. primaryState .. " " .. secondaryState .. " " .. tostring( forceBuild ) )
	if self.answer == "error" then
		error( "the tool broke" )
	elseif self.answer == "none" then
		return
	elseif self.answer == "false true" then
		return false, true
	end
	return true, false
end

function ToolProbe.client_onToggle( self, backwards )
	note( self, "toggle " .. tostring( backwards ) )
	return self.answer ~= "false true"
end

function ToolProbe.client_canEquip( self )
	return self.answer ~= "false true"
end

-- Only told of equips: it takes no input.
EquipOnlyToolProbe = class()

function EquipOnlyToolProbe.client_onCreate( self )
	self.calls = {}
end

function EquipOnlyToolProbe.client_onEquip( self, fromServer )
	note( self, "equip " .. tostring( fromServer ) )
end
