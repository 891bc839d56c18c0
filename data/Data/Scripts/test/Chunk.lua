-- Runs the function a test put into the instance as "chunk", inside a callback of the side the
-- test chose, and keeps its first result as text, or "error: " and the message.
Chunk = class()

function Chunk.run(self)
  local ok, result = pcall(self.chunk, self)
  if ok then
    self.result = tostring(result)
  else
    self.result = "error: " .. tostring(result)
  end
end
