-- The logbook tool. The Logbook key puts it into the local player's hands, and held it shows the
-- logbook window with the entries the survivor has found; closing the window (Cancel or the
-- Logbook key again) marks them read, puts the tool away and the hotbar's item back into the hands.
Logbook = class()

-- The survival player script keeps the found entries ({ uuid, read }) in the local player's client
-- data; their titles, texts and photographs come from the logbook's own entry catalogue. Without
-- that record (another game's player script) the logbook shows what a survivor starts with.
Logbook.startingEntries = {
	{ uuid = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01", read = false }
}

local function playerLogbook()
	local player = bv.localPlayer.getPlayer()
	local data = player ~= nil and player:getClientPublicData() or nil
	if type( data ) == "table" and type( data.logbook ) == "table" and type( data.logbook.entries ) == "table" then
		return data.logbook
	end
	return nil
end

function Logbook.client_onCreate( self )
	self.entries = {}
	for i, entry in ipairs( Logbook.startingEntries ) do
		self.entries[i] = { uuid = entry.uuid, read = entry.read }
	end
end

function Logbook.cl_entries( self )
	local logbook = playerLogbook()
	if logbook == nil then
		return self.entries
	end
	local entries = {}
	for i, entry in ipairs( logbook.entries ) do
		entries[i] = { uuid = entry.uuid, read = entry.read }
	end
	return entries
end

function Logbook.cl_open( self )
	if not self.tool:isLocal() then
		return
	end
	if self.gui == nil then
		self.gui = bv.gui.createLogbookGui()
		self.gui:setOnCloseCallback( "cl_onClose" )
	end
	self.gui:setData( "Logs", self:cl_entries() )
	self.gui:open()
end

function Logbook.client_onEquip( self )
	self:cl_open()
end

-- Seated, the character plays no equip: the window opens all the same.
function Logbook.client_equipWhileSeated( self )
	self:cl_open()
end

-- Put away by other means (another tool, a hotbar key), the window goes with it.
function Logbook.client_onUnequip( self )
	if self.gui ~= nil and self.gui:isActive() then
		self.gui:close()
	end
end

function Logbook.cl_onClose( self )
	local logbook = playerLogbook()
	if logbook ~= nil and type( logbook.markRead ) == "function" then
		logbook.markRead()
	else
		for _, entry in ipairs( self.entries ) do
			entry.read = true
		end
	end
	bv.tool.forceTool( nil )
end
