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
  -- a.fn as a method, as a namespace function, a.key as a member read or written
  method = function(a) return tostring(a.h[a.fn](a.h)) end,
  namespace = function(a) return tostring(bv.harvestable[a.fn](a.h)) end,
  member = function(a) return tostring(a.h[a.key]) end,
  -- keeps a value the test reads back itself (vectors, uuids)
  keepMethod = function(a)
    a.self.kept = a.h[a.fn](a.h)
    return "kept"
  end,
  keepMember = function(a)
    a.self.kept = a.h[a.key]
    return "kept"
  end,
  assign = function(a)
    a.h[a.key] = a.value
    return "ok"
  end,
  bounds = function(a)
    local min, max = a.h:getAabb()
    return tostring(min) .. " " .. tostring(max)
  end,
  same = function(a) return tostring(a.h == a.other) end,
  exists = function(a) return tostring(bv.exists(a.h)) end,
  params = function(a)
    a.h:setParams({ size = 3 })
    return "ok"
  end,
  destroy = function(a)
    bv.harvestable.destroy(a.h)
    return "ok"
  end,
  seat = function(a)
    a.h:setSeatCharacter(a.character)
    return "ok"
  end,
  -- Tables are shared by reference: the second one replaces the first, and changing it later
  -- shows through the getter.
  share = function(a)
    local first, second = { v = 1 }, { v = 2 }
    a.h[a.set](a.h, first)
    a.h[a.key] = second
    second.v = 3
    return a.h[a.get](a.h).v .. " " .. tostring(a.h[a.key] == second)
  end,
}

function HarvestApi.run(self, a)
  a.self = self
  local ok, result = pcall(calls[a.what], a)
  self.result = ok and tostring(result) or ("error: " .. tostring(result))
end
