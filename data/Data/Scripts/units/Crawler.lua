-- The default unit kind: a crawler that roams around where it was made, goes for the nearest player
-- it sees (along the path graph when the way is not straight), and bites it when it is close.

Crawler = class()

function Crawler.server_onCreate( self )
	self.roam = self.unit:createState( "roam" )
	self.roam.tetherPosition = self.unit.character.worldPosition
	self.roam.maxRadius = self.data.roamRadius
	-- It keeps to the place it was made.
	self.roam.maxTetherDistance = self.data.roamRadius
	self.roam.tetherStrength = 1.0
	self.chase = self.unit:createState( "positioning" )
	self.chase.tolerance = 1.5
	self.chase.movementType = "sprint"
	self.bite = self.unit:createState( "meleeAttack" )
	self.bite.damage = self.data.biteDamage
	self.current = self.roam
	self.current:start()
end

function Crawler.server_onUnitUpdate( self, dt )
	local target = bv.ai.getClosestVisiblePlayerCharacter( self.unit )
	local next = self.roam
	if target then
		local offset = target.worldPosition - self.unit.character.worldPosition
		if offset:length() < 2.0 then
			self.bite.attackDirection = offset
			next = self.bite
		else
			self.chase.desiredPosition = target.worldPosition
			self.chase.desiredDirection = offset
			next = self.chase
		end
	end
	local done = self.current:isDone()
	if next ~= self.current or done then
		self.current:stop()
		self.current = next
		self.current:start()
	end
	self.current:onUnitUpdate( dt )
end

function Crawler.server_onFixedUpdate( self, dt )
	self.current:onFixedUpdate( dt )
	self.unit:setMovementDirection( self.current:getMovementDirection() )
	self.unit:setFacingDirection( self.current:getFacingDirection() )
	self.unit:setMovementType( self.current:getMovementType() )
	self.unit:setWantsJump( self.current:getWantsJump() )
end
