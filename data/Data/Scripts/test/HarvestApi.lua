-- A world script class that makes harvestables and changes how they are drawn, for the binding
-- tests: run(args) calls what args.what names and keeps the answer, or the error, in self.result.
HarvestApi = class()

local calls = {
  create = function(a)
    local h = bv.harvestable.create(a.uuid, a.position, a.rotation, a.slope)
    return h and h:getId() or "nil"
  end,
  createHarvestable = function(a)
    local h = bv.harvestable.createHarvestable(a.uuid, a.position)
    return h and bv.harvestable.getId(h) or "nil"
  end,
  createShort = function(a) return bv.harvestable.create(a.uuid) end,
  createLong = function(a) return bv.harvestable.create(a.uuid, a.position, nil, nil, 1) end,
  setPose = function(a)
    a.h:setPoseWeight(a.i, a.w)
    return a.h:getPoseWeight(a.i)
  end,
  setPoseEndless = function(a) a.h:setPoseWeight(a.i, math.huge) end,
  getPose = function(a) return bv.harvestable.getPoseWeight(a.h, a.i) end,
  setFrame = function(a)
    bv.harvestable.setUvFrameIndex(a.h, a.i)
    return a.h:getUvFrameIndex()
  end,
  move = function(a)
    a.h:setPosition(a.position)
    return "ok"
  end,
  turn = function(a)
    a.h:setRotation(a.rotation)
    return "ok"
  end,
  setColor = function(a)
    a.h:setColor(a.color)
    return "ok"
  end,
}

function HarvestApi.run(self, a)
  local ok, result = pcall(calls[a.what], a)
  self.result = ok and tostring(result) or ("error: " .. tostring(result))
end
