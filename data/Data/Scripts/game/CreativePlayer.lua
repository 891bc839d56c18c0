-- The player of the creative game kinds: nothing to keep beyond what the engine keeps.
CreativePlayer = class()
