-- The scripted part: while any of the sensors (or switches, or gates) that feed it is on, it turns
-- the bearings it drives at its speed, and says so to the parts it feeds; when all are off, the
-- bearings stop.
SensorDrive = class()
SensorDrive.maxParentCount = 8
SensorDrive.maxChildCount = 8
SensorDrive.connectionInput = bv.interactable.connectionType.logic
SensorDrive.connectionOutput = bv.interactable.connectionType.logic + bv.interactable.connectionType.bearing
-- Radians a second and the largest impulse a step may use.
SensorDrive.speed = 5
SensorDrive.impulse = 1000

function SensorDrive.server_onFixedUpdate( self, dt )
	local sensed = false
	for _, parent in ipairs( self.interactable:getParents() ) do
		if parent.active then
			sensed = true
		end
	end
	for _, bearing in ipairs( self.interactable:getBearings() ) do
		bearing:setMotorVelocity( sensed and self.speed or 0, self.impulse )
	end
	if self.interactable.active ~= sensed then
		self.interactable.active = sensed
	end
end
