-- A unit that walks by the path graph to the place its data names: it asks the pathfinder for the
-- steps once, then walks each with a positioning state, the state's wishes handed to the unit
-- every tick. self.reached counts the steps walked; self.steps holds how many there were.
PathWalker = class()

function PathWalker.server_onCreate( self )
	self.walk = self.unit:createState( "positioning" )
	self.walk.tolerance = 1.0
	self.walk.timeout = 30.0
	self.reached = 0
end

function PathWalker.startStep( self )
	local node = self.path[self.reached + 1].toNode
	local feet = node:getPosition()
	self.walk.desiredPosition = feet + bv.vec3.new( 0, 0, self.unit.character:getHeight() * 0.5 )
	self.walk:start()
end

function PathWalker.server_onFixedUpdate( self, dt )
	if not self.path then
		local target = bv.vec3.new( self.data.x, self.data.y, self.data.z )
		self.path = bv.pathfinder.getPath( self.unit.character, target, false )
		self.steps = #self.path
		if self.steps == 0 then return end
		self:startStep()
	end
	if self.reached >= self.steps then return end
	self.walk:onFixedUpdate( dt )
	self.unit:setMovementDirection( self.walk:getMovementDirection() )
	self.unit:setFacingDirection( self.walk:getFacingDirection() )
	self.unit:setMovementType( self.walk:getMovementType() )
	local done, how = self.walk:isDone()
	if done then
		self.walk:stop()
		self.reached = self.reached + 1
		self.how = how
		if self.reached < self.steps then self:startStep() end
	end
end
