-- The player of the challenge game: nothing to keep beyond what the engine keeps.
ChallengePlayer = class()
