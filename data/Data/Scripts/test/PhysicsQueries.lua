-- A world script that asks the physics world about two static wood blocks, a target and a wall
-- standing 3 m along x from it: a ray from beyond the wall meets the wall, a target cast meets
-- the target behind it, a batch of casts, and the contacts of a sphere round the target. The
-- block uuid comes from the world's data.
PhysicsQueries = class()

function PhysicsQueries.server_onCreate( self )
	self.step = 0
end

function PhysicsQueries.server_onFixedUpdate( self, dt )
	self.step = self.step + 1
	local wood = bv.uuid.new( self.data.wood )
	if self.step == 1 then
		self.target = bv.shape.createBlock( wood, bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 0, 0, 20 ), bv.quat.identity(), false )
		self.wall = bv.shape.createBlock( wood, bv.vec3.new( 4, 4, 4 ), bv.vec3.new( 3, 0, 20 ), bv.quat.identity(), false )
	elseif self.step == 4 then
		local centre = self.target.worldPosition
		local from, to = centre + bv.vec3.new( 10, 0, 0 ), centre - bv.vec3.new( 5, 0, 0 )
		local hit, result = bv.physics.raycast( from, to )
		self.rayMeetsWall = hit and result:getShape() == self.wall
		local targetHit, target = bv.physics.raycastTarget( from, to, self.target.body )
		self.targetHit = targetHit and target:getShape() == self.target
		self.targetFraction = target.fraction
		local above = centre + bv.vec3.new( 0, 0, 5 )
		local below = centre - bv.vec3.new( 0, 0, 5 )
		local casts = bv.physics.multicast( {
			{ type = "ray", startPoint = above, endPoint = below },
			{ type = "sphere", startPoint = above + bv.vec3.new( 3, 0, 0 ), endPoint = below + bv.vec3.new( 3, 0, 0 ), radius = 0.25 },
			{ type = "box", startPoint = above, endPoint = below },
			{ startPoint = above, endPoint = below, ignoreObject = self.target },
		} )
		self.castCount = #casts
		self.castDown = casts[1][1] and casts[1][2]:getShape() == self.target
		self.sphereDown = casts[2][1] and casts[2][2]:getShape() == self.wall
		self.boxCast = tostring( casts[3][1] ) .. " " .. tostring( casts[3][2].valid )
		self.ignoredCast = casts[4][1]
		self.contactCount = bv.physics.sphereContactCount( centre, 0.6 )
		self.farContactCount = bv.physics.sphereContactCount( centre + bv.vec3.new( 0, 20, 0 ), 0.6 )
		local contacts = bv.physics.getSphereContacts( centre, 0.6 )
		self.contactBodies = #contacts.bodies
		self.contactIsTarget = contacts.bodies[1] == self.target.body
		self.contactCharacters = #contacts.characters
		self.groundMaterial = type( bv.physics.getGroundMaterial( centre ) )
	end
end
