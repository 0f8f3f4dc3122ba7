// The browser's second wall: how it is started so that a request that escapes the pages'
// interception (ZelChromiumPage answers every request from the web roots) reaches nothing.
// Every connection goes through a proxy whose name no resolver knows, loopback addresses
// included (the browser's implicit bypass of them is removed); every name resolves to nothing;
// UDP that would not go through the proxy (WebRTC) and QUIC are off.
#pragma once

#include <string>
#include <vector>

// The command-line switches of the wall.
std::vector<std::string> ZelChromiumWalls();
