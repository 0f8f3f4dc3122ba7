// The run's Chromium (ZelChromiumBrowser.h): starting the browser, its DevTools pipe, the
// commands and answers over it, and its failure.
#include "ZelChromiumBrowser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZelRapidJsonWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ZelPlatformReset.h"
#include "ZelWebEngine.h"

namespace {

constexpr const char* kDebianBrowser = "/usr/lib/chromium/chromium";

std::unique_ptr<ZelChromiumBrowser>& Current() {
  static std::unique_ptr<ZelChromiumBrowser> browser;
  return browser;
}

// Browsers that failed: kept until the process ends, since a page may still be inside one
// of their calls when it fails.
std::vector<std::unique_ptr<ZelChromiumBrowser>>& Failed() {
  static std::vector<std::unique_ptr<ZelChromiumBrowser>> failed;
  return failed;
}

std::string& FailureText() {
  static std::string text;
  return text;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsExecutable(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

void ShutdownAtExit() { ZelChromiumBrowser::Shutdown(); }

// Whole seconds when the bound is some, else milliseconds ("2 s", "1500 ms").
std::string Seconds(int ms) { return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"; }

ZelWebBrowserBounds& Bounds() {
  static ZelWebBrowserBounds bounds;
  return bounds;
}

}  // namespace

void ZelWebSetBrowserBounds(const ZelWebBrowserBounds& bounds) {
  ZelWebBrowserBounds& b = Bounds();
  b = bounds;
  for (int* ms : {&b.startMs, &b.answerMs, &b.scriptMs, &b.loadMs}) *ms = std::max(*ms, 1);
}

ZelWebBrowserBounds ZelWebGetBrowserBounds() { return Bounds(); }

int ZelChromiumBrowser::StartMs() { return Bounds().startMs; }
int ZelChromiumBrowser::CommandMs() { return Bounds().answerMs; }

bool ZelChromiumBrowser::FindExecutable(std::string& path, std::string& problem) {
  const char* chosen = std::getenv("ZEL_CHROMIUM");
  if (chosen && *chosen) {
    if (IsExecutable(chosen)) {
      path = chosen;
      return true;
    }
    problem = std::string("the chromium page engine needs a browser: ZEL_CHROMIUM=") + chosen +
              " is not an executable file (install the Debian package chromium, or set ZEL_CHROMIUM to the "
              "browser's executable)";
    return false;
  }
  if (IsExecutable(kDebianBrowser)) {
    path = kDebianBrowser;
    return true;
  }
  problem = std::string("the chromium page engine needs a browser: ") + kDebianBrowser +
            " is missing; install the Debian package chromium (apt-get install chromium), or set ZEL_CHROMIUM to "
            "the browser's executable";
  return false;
}

ZelChromiumBrowser* ZelChromiumBrowser::Get(std::string& error) {
  std::unique_ptr<ZelChromiumBrowser>& current = Current();
  if (current && current->Alive()) return current.get();
  if (current) Failed().push_back(std::move(current));
  static const bool registered = [] {
    // What the exit handler uses is made before it is registered, so it is destroyed after.
    Failed();
    FailureText();
    std::atexit(ShutdownAtExit);
    ZelRegisterReset([] { ZelChromiumBrowser::ForgetFailure(); });
    return true;
  }();
  (void)registered;
  std::string executable;
  if (!FindExecutable(executable, error)) return nullptr;
  std::unique_ptr<ZelChromiumBrowser> browser(new ZelChromiumBrowser());
  if (!browser->Start(executable, error)) {
    browser->Stop();
    return nullptr;
  }
  current = std::move(browser);
  return current.get();
}

void ZelChromiumBrowser::Shutdown() {
  if (Current()) Current()->Stop();
  Current().reset();
  for (auto& browser : Failed()) browser->Stop();
  Failed().clear();
}

std::string ZelChromiumBrowser::Failure() { return FailureText(); }
void ZelChromiumBrowser::ForgetFailure() { FailureText().clear(); }
void ZelChromiumBrowser::NoteFailure(const std::string& why) {
  if (FailureText().empty()) FailureText() = why;
}

ZelChromiumBrowser::~ZelChromiumBrowser() { Stop(); }

bool ZelChromiumBrowser::Start(const std::string& executable, std::string& error) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "zel-chromium-XXXXXX").string();
  if (ec) pattern = "/tmp/zel-chromium-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (!::mkdtemp(folder.data())) {
    error = "the browser's profile folder cannot be made: " + std::string(std::strerror(errno));
    return false;
  }
  _Profile = folder.data();

  int commands[2] = {-1, -1}, answers[2] = {-1, -1};
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
    error = "no pipe for the browser: " + std::string(std::strerror(errno));
    for (int fd : {commands[0], commands[1], answers[0], answers[1]})
      if (fd >= 0) ::close(fd);
    return false;
  }

  std::vector<std::string> args = {executable,
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + _Profile,
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-default-apps",
                                   "--disable-extensions",
                                   "--disable-sync",
                                   "--disable-breakpad",
                                   "--disable-dev-shm-usage",
                                   "--metrics-recording-only",
                                   "--mute-audio",
                                   "--password-store=basic",
                                   "--hide-scrollbars",
                                   "--window-size=1024,768"};
  if (!ZelWebIsHeaded()) args.insert(args.begin() + 1, "--headless");
  // The browser's sandbox refuses to run as root; anyone else keeps it.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A write to a pipe the browser has closed must be an error, not the end of the host.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  if (::sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
    ::sigaction(SIGPIPE, &ignore, nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "the browser cannot be started: " + std::string(std::strerror(errno));
    for (int fd : {commands[0], commands[1], answers[0], answers[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(answers[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || ::dup2(in, 3) != 3 || ::dup2(out, 4) != 4) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);  // the browser's D-Bus and GPU noise stays out of the host's output
    }
    ::syscall(SYS_close_range, 5u, ~0u, 0u);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  _Pid = pid;
  ::close(commands[0]);
  ::close(answers[1]);
  _ToBrowser = commands[1];
  _FromBrowser = answers[0];
  ::fcntl(_ToBrowser, F_SETFL, ::fcntl(_ToBrowser, F_GETFL) | O_NONBLOCK);
  ::fcntl(_FromBrowser, F_SETFL, ::fcntl(_FromBrowser, F_GETFL) | O_NONBLOCK);

  const Reply version = Call("Browser.getVersion", "{}", "", StartMs());
  if (!version.ok) {
    error = "the browser " + executable + " did not start: " + version.error;
    FailureText().clear();  // a browser that never started is no failure of the run
    return false;
  }
  return true;
}

void ZelChromiumBrowser::Stop() {
  if (_ToBrowser >= 0) ::close(_ToBrowser);
  if (_FromBrowser >= 0) ::close(_FromBrowser);
  _ToBrowser = _FromBrowser = -1;
  if (_Pid > 0) {
    ::kill(-_Pid, SIGKILL);
    ::kill(_Pid, SIGKILL);
    // Killed, it ends at once; the wait is bounded all the same.
    for (int i = 0; i < 200; ++i) {
      const pid_t done = ::waitpid(_Pid, nullptr, WNOHANG);
      if (done == _Pid || (done < 0 && errno != EINTR)) break;
      ::usleep(10000);
    }
    _Pid = -1;
  }
  if (!_Profile.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(_Profile, ec);
    _Profile.clear();
  }
}

void ZelChromiumBrowser::Fail(const std::string& why) {
  if (!_Failure.empty()) return;
  _Failure = why.empty() ? std::string("the browser failed") : why;
  FailureText() = _Failure;
  Stop();
  std::map<std::string, ZelChromiumSession*> sessions;
  sessions.swap(_Sessions);
  std::vector<ZelChromiumSession*> told;
  for (auto& [id, listener] : sessions) {
    if (std::find(told.begin(), told.end(), listener) != told.end()) continue;
    told.push_back(listener);
    listener->BrowserFailed(_Failure);
  }
}

void ZelChromiumBrowser::Attach(const std::string& session, ZelChromiumSession* listener) {
  _Sessions[session] = listener;
}

void ZelChromiumBrowser::Detach(const std::string& session) { _Sessions.erase(session); }

namespace {

std::string Frame(std::int64_t id, std::string_view method, std::string_view params, const std::string& session) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("id");
  writer.Int64(id);
  writer.Key("method");
  writer.String(method.data(), static_cast<rapidjson::SizeType>(method.size()));
  if (!session.empty()) {
    writer.Key("sessionId");
    writer.String(session.data(), static_cast<rapidjson::SizeType>(session.size()));
  }
  writer.Key("params");
  writer.RawValue(params.data(), params.size(), rapidjson::kObjectType);
  writer.EndObject();
  std::string frame(buffer.GetString(), buffer.GetSize());
  if (std::getenv("ZEL_TRACE_PIPE")) std::fprintf(stderr, ">> %.400s\n", frame.c_str());
  frame.push_back('\0');
  return frame;
}

}  // namespace

void ZelChromiumBrowser::Send(std::string_view method, std::string_view params, const std::string& session) {
  if (!Alive()) return;
  if (!WriteAll(Frame(_NextId++, method, params, session), CommandMs()))
    Fail("the browser stopped reading its commands (" + std::string(method) + ")");
}

ZelChromiumBrowser::Reply ZelChromiumBrowser::Call(std::string_view method, std::string_view params,
                                                   const std::string& session, int timeoutMs) {
  Reply reply;
  if (!Alive()) {
    reply.error = "the browser has stopped: " + (_Failure.empty() ? std::string("it is not running") : _Failure);
    return reply;
  }
  if (timeoutMs < 0) timeoutMs = CommandMs();
  const std::int64_t id = _NextId++;
  _Waited[id] = true;
  if (!WriteAll(Frame(id, method, params, session), timeoutMs)) {
    _Waited.erase(id);
    Fail("the browser stopped reading its commands (" + std::string(method) + ")");
    reply.error = "the browser has stopped: " + _Failure;
    return reply;
  }
  const bool answered = Pump([this, id] { return _Replies.count(id) != 0; }, timeoutMs);
  _Waited.erase(id);
  auto it = _Replies.find(id);
  if (answered && it != _Replies.end()) {
    reply = std::move(it->second);
    _Replies.erase(it);
    return reply;
  }
  if (Alive()) Fail("the browser did not answer " + std::string(method) + " within " + Seconds(timeoutMs));
  reply.error = "the browser has stopped: " + _Failure;
  return reply;
}

bool ZelChromiumBrowser::Pump(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  bool readOnce = false;
  for (;;) {
    while (!_Frames.empty()) {
      std::string message = std::move(_Frames.front());
      _Frames.pop_front();
      Dispatch(message);
      if (done && done()) return true;
    }
    if (done && done()) return true;
    if (!Alive()) return false;
    if (!done && readOnce) return true;
    const std::int64_t left = done ? deadline - NowMs() : 0;
    if (done && left <= 0) return false;
    readOnce = true;
    if (!ReadSome(static_cast<int>(left))) {
      int status = 0;
      std::string how = "its pipe closed";
      if (_Pid > 0 && ::waitpid(_Pid, &status, WNOHANG) == _Pid) {
        _Pid = 0;  // reaped here
        how = WIFSIGNALED(status) ? "it was killed by signal " + std::to_string(WTERMSIG(status))
                                  : "it exited with status " + std::to_string(WEXITSTATUS(status));
      }
      Fail("the browser ended unexpectedly (" + how + ")");
      return false;
    }
  }
}

bool ZelChromiumBrowser::ReadSome(int timeoutMs) {
  if (_FromBrowser < 0) return false;
  pollfd p{_FromBrowser, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return false;
  if (ready == 0) return true;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(_FromBrowser, chunk, sizeof chunk);
    if (n > 0) {
      std::size_t start = _In.size();
      _In.append(chunk, static_cast<std::size_t>(n));
      std::size_t from = 0;
      for (std::size_t nul; (nul = _In.find('\0', start)) != std::string::npos; start = from = nul + 1)
        _Frames.emplace_back(_In, from, nul - from);
      if (from > 0) _In.erase(0, from);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return false;
  }
}

bool ZelChromiumBrowser::WriteAll(const std::string& frame, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  std::size_t written = 0;
  while (written < frame.size()) {
    if (_ToBrowser < 0) return false;
    const ssize_t n = ::write(_ToBrowser, frame.data() + written, frame.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The pipe is full: the browser may itself be waiting for us to read, so read meanwhile.
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p[2] = {{_ToBrowser, POLLOUT, 0}, {_FromBrowser, POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP)) && !ReadSome(0)) return false;
    if (ready > 0 && (p[0].revents & (POLLERR | POLLHUP))) return false;
  }
  return true;
}

void ZelChromiumBrowser::Dispatch(const std::string& message) {
  if (std::getenv("ZEL_TRACE_PIPE")) std::fprintf(stderr, "<< %.400s\n", message.c_str());
  if (static_cast<std::size_t>(_DispatchDepth) >= _Parsers.size())
    _Parsers.push_back(std::make_unique<simdjson::dom::parser>());
  simdjson::dom::parser& parser = *_Parsers[static_cast<std::size_t>(_DispatchDepth)];
  simdjson::dom::element root;
  if (parser.parse(message).get(root) != simdjson::SUCCESS) return;  // not JSON: nothing to hand on
  simdjson::dom::object object;
  if (root.get(object) != simdjson::SUCCESS) return;
  std::int64_t id = 0;
  if (object["id"].get(id) == simdjson::SUCCESS) {
    if (!_Waited.count(id)) return;
    Reply reply;
    simdjson::dom::element error;
    if (object["error"].get(error) == simdjson::SUCCESS) {
      std::string_view text;
      reply.error = error["message"].get(text) == simdjson::SUCCESS ? std::string(text) : simdjson::minify(error);
    } else {
      reply.ok = true;
      simdjson::dom::element result;
      reply.result = object["result"].get(result) == simdjson::SUCCESS ? simdjson::minify(result) : "{}";
    }
    _Replies[id] = std::move(reply);
    return;
  }
  std::string_view method;
  if (object["method"].get(method) != simdjson::SUCCESS) return;
  simdjson::dom::element params;
  if (object["params"].get(params) != simdjson::SUCCESS) return;
  std::string_view session;
  if (method == "Target.detachedFromTarget" || method == "Target.targetCrashed") {
    // Told to the browser, about a page's session.
    if (params["sessionId"].get(session) != simdjson::SUCCESS) return;
  } else if (object["sessionId"].get(session) != simdjson::SUCCESS) {
    return;
  }
  const std::string name(session);
  auto it = _Sessions.find(name);
  if (it == _Sessions.end()) return;
  ++_DispatchDepth;
  it->second->SessionEvent(name, method, params);
  --_DispatchDepth;
}

std::string ZelBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]),
               c = static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[((b & 15) << 2) | (c >> 6)];
    out += kAlphabet[c & 63];
  }
  if (i + 1 == bytes.size()) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[(a & 3) << 4];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[(b & 15) << 2];
    out += '=';
  }
  return out;
}

bool ZelBase64Decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  bytes.reserve(text.size() / 4 * 3);
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int v[4];
    for (int k = 0; k < 4 - padding; ++k)
      if ((v[k] = value(text[i + static_cast<std::size_t>(k)])) < 0) return false;
    for (int k = 4 - padding; k < 4; ++k) v[k] = 0;
    const unsigned triple = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                            (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    bytes += static_cast<char>((triple >> 16) & 0xFF);
    if (padding < 2) bytes += static_cast<char>((triple >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(triple & 0xFF);
  }
  return true;
}

HRESULT ZelWebCheckChromium(std::string& problem) {
  std::string path;
  return ZelChromiumBrowser::FindExecutable(path, problem) ? S_OK : E_FAIL;
}

std::string ZelWebEngineFailure() { return ZelChromiumBrowser::Failure(); }

void ZelWebShutdownEngines() { ZelChromiumBrowser::Shutdown(); }

namespace {
bool g_Headed = false;
}  // namespace

void ZelWebSetHeaded(bool headed) { g_Headed = headed; }
bool ZelWebIsHeaded() { return g_Headed; }

bool ZelWebPumpEngines(int waitMs) {
  std::unique_ptr<ZelChromiumBrowser>& current = Current();
  if (!current || !current->Alive()) return false;
  current->Pump([] { return false; }, waitMs);
  return true;
}

void ZelWebForgetEngineFailure() { ZelChromiumBrowser::ForgetFailure(); }
