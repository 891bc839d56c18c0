-- Scriptable object classes for the scriptable object tests.
SavedThing = class()
SavedThing.isSaveObject = true
function SavedThing.server_onCreate(self) self.created = true end

PlainThing = class()
function PlainThing.server_onCreate(self) self.created = true end

BadSaveThing = class()
BadSaveThing.isSaveObject = 1
