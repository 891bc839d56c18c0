-- The steering seat: a driver's seat whose script seats the player, steers the bearings it is wired
-- to with the left and right keys and drives the engines it feeds with forward and backward. E at
-- one of its bearings opens the steering bearing window for that bearing: its turn to each side
-- (1 to 90 degrees), the speed it turns at (ten steps) and whether it steers at all. A change in the
-- window goes to the host as the seat's settings for that bearing, which the host bounds; the
-- window shows the settings the host then holds.
SteeringSeat = class()
SteeringSeat.maxParentCount = 0
SteeringSeat.maxChildCount = 20
SteeringSeat.connectionInput = bv.interactable.connectionType.none
SteeringSeat.connectionOutput = bv.interactable.connectionType.power + bv.interactable.connectionType.bearing +
	bv.interactable.connectionType.seated
-- The window's sliders: angles of 1 to 90 degrees; ten speeds, a step of these limits a second.
SteeringSeat.angleSteps = 90
SteeringSeat.speedSteps = 10
SteeringSeat.speedStep = 1.0

local actions = bv.interactable.actions
-- The steering flags of the seated keys.
local steeringFlags = { [actions.left] = 1, [actions.right] = 2, [actions.forward] = 4, [actions.backward] = 8 }

function SteeringSeat.server_onFixedUpdate( self, dt )
	local power = self.interactable:getSteeringPower()
	if self.interactable.power ~= power then
		self.interactable.power = power
	end
end

function SteeringSeat.client_onInteract( self, character, state )
	if state then
		self.interactable:setSeatCharacter( character )
	end
end

function SteeringSeat.client_onAction( self, action, state )
	local flag = steeringFlags[action]
	if flag ~= nil then
		if state then
			self.interactable:setSteeringFlag( flag )
		else
			self.interactable:unsetSteeringFlag( flag )
		end
		return true
	end
	-- Use or the exit key gets the player up: the same request as sitting down.
	if state and ( action == actions.use or action == actions.exit ) then
		local character = self.interactable:getSeatCharacter()
		if character ~= nil then
			self.interactable:setSeatCharacter( character )
		end
		return true
	end
	return false
end

function SteeringSeat.client_canInteractThroughJoint( self, character )
	return true
end

-- Slider steps from the settings and back.
local function angleStep( self, degrees )
	return math.max( 0, math.min( self.angleSteps - 1, math.floor( degrees + 0.5 ) - 1 ) )
end
local function speedStep( self, speed )
	return math.max( 0, math.min( self.speedSteps - 1, math.floor( speed / self.speedStep + 0.5 ) - 1 ) )
end

function SteeringSeat.client_onInteractThroughJoint( self, character, state, joint )
	if not state or self.interactable:getSteeringJointSettings( joint ) == nil then
		return
	end
	if self.gui == nil then
		self.gui = bv.gui.createSteeringBearingGui()
		if self.gui == nil then
			return
		end
		self.gui:setSliderRange( "LeftAngle", self.angleSteps )
		self.gui:setSliderRange( "RightAngle", self.angleSteps )
		self.gui:setSliderRange( "LeftSpeed", self.speedSteps )
		self.gui:setSliderRange( "RightSpeed", self.speedSteps )
		self.gui:setSliderCallback( "LeftAngle", "cl_onSlider" )
		self.gui:setSliderCallback( "RightAngle", "cl_onSlider" )
		self.gui:setSliderCallback( "LeftSpeed", "cl_onSlider" )
		self.gui:setSliderCallback( "RightSpeed", "cl_onSlider" )
		self.gui:setButtonCallback( "On", "cl_onPower" )
		self.gui:setButtonCallback( "Off", "cl_onPower" )
	end
	self.joint = joint
	self.shown = nil
	self:cl_showSettings()
	self.gui:open()
end

-- The settings the host holds for the bearing, shown whenever they change.
function SteeringSeat.cl_showSettings( self )
	if self.gui == nil or self.joint == nil then
		return
	end
	local leftSpeed, rightSpeed, leftLimit, rightLimit, unlocked = self.interactable:getSteeringJointSettings( self.joint )
	if leftSpeed == nil then
		return
	end
	local shown = {
		LeftAngle = angleStep( self, leftLimit ),
		RightAngle = angleStep( self, rightLimit ),
		LeftSpeed = speedStep( self, leftSpeed ),
		RightSpeed = speedStep( self, rightSpeed ),
		unlocked = unlocked,
	}
	local last = self.shown or {}
	for _, name in ipairs( { "LeftAngle", "RightAngle", "LeftSpeed", "RightSpeed" } ) do
		if last[name] ~= shown[name] then
			self.gui:setSliderPosition( name, shown[name] )
		end
	end
	if last.unlocked ~= shown.unlocked then
		self.gui:setButtonState( "On", shown.unlocked )
	end
	self.shown = shown
end

function SteeringSeat.client_onUpdate( self, dt )
	if self.gui ~= nil and self.gui:isActive() then
		self:cl_showSettings()
	end
end

function SteeringSeat.cl_onSlider( self, name, position )
	if self.joint == nil then
		return
	end
	if name == "LeftAngle" then
		self.interactable:setSteeringJointLeftAngleLimit( self.joint, position + 1 )
	elseif name == "RightAngle" then
		self.interactable:setSteeringJointRightAngleLimit( self.joint, position + 1 )
	elseif name == "LeftSpeed" then
		self.interactable:setSteeringJointLeftAngleSpeed( self.joint, ( position + 1 ) * self.speedStep )
	elseif name == "RightSpeed" then
		self.interactable:setSteeringJointRightAngleSpeed( self.joint, ( position + 1 ) * self.speedStep )
	end
end

function SteeringSeat.cl_onPower( self, name )
	if self.joint ~= nil then
		self.interactable:setSteeringJointUnlocked( self.joint, name == "On" )
	end
end

function SteeringSeat.client_onDestroy( self )
	if self.gui ~= nil then
		self.gui:destroy()
		self.gui = nil
	end
end
