#pragma once
// The chat commands of the client: "/console" (hidden), "/time" and "/frameratecap". Registered
// with the chat command manager when the game instance creates its managers.
void registerClientChatCommands();
