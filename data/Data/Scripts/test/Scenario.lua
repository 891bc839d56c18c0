-- A world script that plays a short scene through the script API, one step per fixed update:
-- two wood blocks made as new dynamic creations, a ray cast down onto the first, an upward
-- impulse on its body and the body's velocity before and after, a bearing put on the first
-- block with a block on its free side (a second body joined to the first), and what it found
-- kept in the world's storage. The block uuid and the bearing uuid
-- come from the world's data.
Scenario = class()

function Scenario.server_onCreate( self )
	self.step = 0
end

function Scenario.server_onFixedUpdate( self, dt )
	self.step = self.step + 1
	local wood = bv.uuid.new( self.data.wood )
	if self.step == 1 then
		self.first = bv.shape.createBlock( wood, bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 0, 0, 20 ), bv.quat.identity(), true )
		self.second = bv.shape.createBlock( wood, bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 3, 0, 20 ), bv.quat.identity(), true )
	elseif self.step == 4 then
		local above = self.first.worldPosition + bv.vec3.new( 0, 0, 5 )
		local hit, result = bv.physics.raycast( above, above - bv.vec3.new( 0, 0, 10 ) )
		self.hit = hit
		self.hitType = result.type
		self.hitFirst = result:getShape() == self.first
		local sphereHit, sphere = bv.physics.spherecast( above, above - bv.vec3.new( 0, 0, 10 ), 0.25 )
		self.sphereHitFirst = sphereHit and sphere:getShape() == self.first
		local probeHit, fraction = bv.physics.distanceRaycast( above, bv.vec3.new( 0, 0, -10 ) )
		self.probeFraction = probeHit and fraction or -1
		self.missIgnoring = not bv.physics.raycast( above, above - bv.vec3.new( 0, 0, 10 ), self.first )
		self.body = self.first.body
		self.mass = self.body:getMass()
		self.before = self.body:getVelocity().z
		bv.physics.applyImpulse( self.body, bv.vec3.new( 0, 0, self.mass * 20 ), true )
	elseif self.step == 5 then
		self.bearing = self.first:createJoint( bv.uuid.new( self.data.bearing ), bv.vec3.new( 4, 2, 2 ), bv.vec3.new( 1, 0, 0 ) )
		self.joint = self.bearing ~= nil
	elseif self.step == 6 then
		-- A body's motion reads as of the last tick: the tick that took the impulse ended after the
		-- step-5 update began.
		self.after = self.body:getVelocity().z
		self.storage:save( { hitType = self.hitType, gain = self.after - self.before } )
	elseif self.step == 8 then
		self.jointed = #self.first:getJoints() > 0
		self.stored = self.storage:load()
		self.jointType = self.bearing.type
		-- A block on the bearing's free side: a second body joined to the first.
		self.freeSide = self.bearing:createBlock( wood, bv.vec3.new( 1, 1, 1 ), bv.vec3.new( 4, 2, 2 ) )
	elseif self.step == 11 then
		self.joinedShape = self.bearing.shapeB == self.freeSide and self.bearing.shapeA == self.first
		self.twoBodies = self.freeSide.body ~= self.first.body
		self.secondBodyJoints = #self.freeSide:getJoints( false )
		-- The joined creation written out and read back in beside it.
		local body = self.first.body
		self.creationBodies = #body:getCreationBodies()
		local blueprint = bv.creation.exportToTable( body )
		self.exportedBodies = blueprint and #blueprint.bodies or -1
		self.imported = bv.creation.importFromString( nil, bv.creation.exportToString( body ), bv.vec3.new( 0, 10, 20 ) )
		self.importedCount = self.imported and #self.imported or -1
	elseif self.step == 13 then
		local shapes = 0
		for _, body in ipairs( self.imported ) do shapes = shapes + #body:getShapes() end
		self.importedShapes = shapes
		self.importedJoined = #self.imported[1]:getCreationBodies()
	end
end
