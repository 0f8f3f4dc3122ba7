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
#include "ZelPlatformReset.h"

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

class ChromiumWallsTest : public ChromiumOnlyTest {};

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

namespace {

// The top document, a frame of its own and a worker read the clock and chance twice, and once
// more from a timer and an animation frame: everything is the host's, and a second run of the
// same page from a clean host reads exactly the same.
class ChromiumChanceTest : public ChromiumWallsTest {
 protected:
  std::string Run() {
    ZelResetPlatform();
    ZelWebSetEngine(ZelWebEngine::Chromium);
    EXPECT_EQ(ZelWebServer::RegisterServer("https://chance.test:443/plm", std::string(ZEL_TEST_DATA) + "/webpanel/pages"),
              S_OK);
    ZelICAfrComponent_var component = OpenPanel("Chance");
    EXPECT_EQ(SetUrl(component, "https://chance.test:443/plm/webapps/App/chance.html"), S_OK);
    ZelEventLoop::Get().RunUntilIdle();
    ZelICAfrUrlViewer_var viewer = ViewerOf(component);
    if (!viewer || !viewer->IsPageLoaded()) return "not loaded";
    std::string seen;
    for (int i = 0; i < 100; ++i) {
      ZelEventLoop::Get().AdvanceClock(50);
      seen = Evaluate(viewer, "seen.top && seen.frame && seen.worker ? JSON.stringify({ top: seen.top, frame: seen.frame, worker: seen.worker }) : ''");
      if (!seen.empty()) break;
      ZelWebPumpEngines(20);
    }
    return seen;
  }
};

TEST_F(ChromiumChanceTest, EveryDocumentAndWorkerReadsTheHostsClockAndChanceTheSameInEveryRun) {
  const std::string first = Run();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Run(), first);
  // The values are the host's: its epoch, its time zone and locale, its seeded generators.
  EXPECT_NE(first.find("\"now\":1704067200000"), std::string::npos) << first;
  EXPECT_NE(first.find("\"formatted\":\"1/1/2024\""), std::string::npos) << first;
  EXPECT_EQ(first.find("\"zone\":\"UTC\""), first.find("\"zone\":")) << first;
  EXPECT_NE(first.find("\"locale\":\"en-US\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"timer\":250"), std::string::npos) << first;
  EXPECT_NE(first.find("\"frame\":"), std::string::npos) << first;
}

}  // namespace

namespace {

// Animation frames come every 16 ms of the host's clock, all the callbacks asked for before a
// frame in one run of it; a storm of callbacks is cut off at a count, as any run that would not end.
TEST_F(ChromiumWallsTest, AnimationFramesFollowTheHostsClockAndAStormIsCutOff) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Frames", "state.html");
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "var frames = 0; (function next() { requestAnimationFrame(function () { frames++; next(); }); })();")),
            S_OK);
  ZelEventLoop::Get().AdvanceClock(1000);
  EXPECT_EQ(Evaluate(viewer, "frames"), "62");
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "var storm = 0; for (var i = 0; i < 20000; i++) requestAnimationFrame(function () { storm++; });")),
            S_OK);
  ZelEventLoop::Get().AdvanceClock(16);
  EXPECT_EQ(Evaluate(viewer, "storm"), "9999");  // the running loop's callback is the 10000th
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text("error"), "RangeError: execution timeout: more than 10000 animation frame callbacks");
}

}  // namespace
