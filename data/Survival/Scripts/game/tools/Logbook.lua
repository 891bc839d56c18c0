-- The logbook tool. The Logbook key puts it into the local player's hands, and held it shows the
-- logbook window with the entries the survivor has found; closing the window (Cancel or the
-- Logbook key again) puts the tool away and the hotbar's item back into the hands.
Logbook = class()

-- What a survivor has found from the start: the photograph of the crash site, not yet read. The
-- entry's title, text and photograph come from the logbook's own entry catalogue.
Logbook.startingEntries = {
	{ uuid = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01", read = false }
}

function Logbook.client_onCreate( self )
	self.entries = {}
	for i, entry in ipairs( Logbook.startingEntries ) do
		self.entries[i] = { uuid = entry.uuid, read = entry.read }
	end
end

function Logbook.cl_open( self )
	if not self.tool:isLocal() then
		return
	end
	if self.gui == nil then
		self.gui = bv.gui.createLogbookGui()
		self.gui:setOnCloseCallback( "cl_onClose" )
	end
	self.gui:setData( "Logs", self.entries )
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
	for _, entry in ipairs( self.entries ) do
		entry.read = true
	end
	bv.tool.forceTool( nil )
end
