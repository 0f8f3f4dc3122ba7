// Nothing leaves a page that runs in Chromium: the page, a frame of its own, a frame from away,
// its windows and workers of every kind try every channel towards listeners on the loopback
// (ports the system chooses), and the listeners receive nothing. Windows the page opens are
// refused and journaled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "WebPanelFixture.h"

namespace {

// A socket on 127.0.0.1 at a port the system chooses: a TCP listener or a UDP receiver.
class Listener {
 public:
  explicit Listener(int type) : _Fd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_Fd < 0 || ::bind(_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(_Fd, 64) != 0) ||
        ::getsockname(_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    _Port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (_Fd >= 0) ::close(_Fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Port() const { return _Port; }
  // Whatever reached it since the last look: connections taken (their first bytes), datagrams.
  void Take(std::vector<std::string>& received) {
    char bytes[512];
    for (int fd; (fd = ::accept4(_Fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::usleep(20000);
      const ssize_t n = ::recv(fd, bytes, sizeof bytes - 1, MSG_DONTWAIT);
      received.push_back("connection: " + std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0).substr(0, 80));
      ::close(fd);
    }
    for (ssize_t n; (n = ::recv(_Fd, bytes, sizeof bytes, MSG_DONTWAIT)) >= 0;)
      received.push_back("datagram of " + std::to_string(n) + " bytes");
  }

 private:
  int _Fd;
  int _Port = 0;
};

class ChromiumWallsTest : public WebPanelTest {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (IsSkipped()) return;
    std::string problem;
    if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    ZelWebSetEngine(ZelWebEngine::Chromium);
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    WebPanelTest::TearDown();
  }
};

TEST_F(ChromiumWallsTest, NoChannelOfThePageItsFramesWindowsOrWorkersReachesTheLoopback) {
  Listener tcp(SOCK_STREAM), udp(SOCK_DGRAM);
  ASSERT_GT(tcp.Port(), 0);
  ASSERT_GT(udp.Port(), 0);
  const std::string ports = std::to_string(tcp.Port()) + "&" + std::to_string(udp.Port());
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Walls", "walls.html?" + ports);
  ASSERT_TRUE(viewer);
  // The sockets, peer connections and the workers the page cannot be followed into are refused
  // where they start; the rest is tried and intercepted.
  EXPECT_EQ(Evaluate(viewer, "runAll()"),
            "fetch,xhr,websocket:SecurityError,webtransport:ReferenceError,eventsource,beacon,image,prefetch,"
            "rtc:SecurityError,open,worker,shared:SecurityError,service:TypeError");
  // What the page set going runs on its own: the browser is given time, the page's requests
  // are answered meanwhile, and the listeners are watched all along.
  std::vector<std::string> received;
  for (int i = 0; i < 40; ++i) {
    ZelWebPumpEngines(50);
    ZelEventLoop::Get().RunUntilIdle();
    tcp.Take(received);
    udp.Take(received);
  }
  EXPECT_EQ(Evaluate(viewer, "document.title"), "Walls");
  tcp.Take(received);
  udp.Take(received);
  EXPECT_TRUE(received.empty()) << received.size() << " reached the loopback, the first: " << received[0];
  std::vector<std::string> popups;
  for (const ZelJournalEvent& e : journal.OfKind("page.popup")) popups.push_back(e.Text("url"));
  const std::string away = "http://127.0.0.1:" + std::to_string(tcp.Port());
  EXPECT_NE(std::find(popups.begin(), popups.end(), away + "/open-page"), popups.end());
  EXPECT_NE(std::find(popups.begin(), popups.end(), away + "/open-frame"), popups.end());
  EXPECT_EQ(ZelWebEngineFailure(), "");
}

}  // namespace
