-- The player of the survival game: its inventory and carried items are kept by the engine; nothing
-- more to keep here.
SurvivalPlayer = class()
