// The browser's second wall (ZelChromiumWalls.h): the start-up flags that leave a request
// escaping the interception no proxy, resolver or route to reach.
#include "ZelChromiumWalls.h"

std::vector<std::string> ZelChromiumWalls() {
  return {"--proxy-server=http://proxy.zel.invalid:9",
          "--proxy-bypass-list=<-loopback>",
          "--host-resolver-rules=MAP * ~NOTFOUND",
          "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
          "--webrtc-ip-handling-policy=disable_non_proxied_udp",
          "--disable-quic",
          "--dns-prefetch-disable",
          "--no-pings"};
}
