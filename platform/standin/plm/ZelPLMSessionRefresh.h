// What the host's session refreshes do to the PLM world (ZelPLMWorldState.h): the session
// takes the server's state of every object it holds, as a refresh of the host's session
// reloads them. Called by the refresh raised and by the host's refresh command. Private to the
// stand-in.
#pragma once

void ZelPLMRefreshSessionFromServer();
