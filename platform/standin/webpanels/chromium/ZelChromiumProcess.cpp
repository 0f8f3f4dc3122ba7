// The browser's process (ZelChromiumProcess.h): started with its pipe and only the
// descriptors it needs, closed politely, waited for, then killed as a process group.
#include "ZelChromiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

constexpr const char* kProfilePrefix = "zel-chromium-";
constexpr const char* kOwnerFile = "zel-owner";

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

int RemainingMs(std::int64_t deadlineMs) {
  const std::int64_t left = deadlineMs - ZelChromiumProcess::NowMs();
  return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

// SIGPIPE held back for the life of the object: a write to a closed pipe fails with EPIPE
// instead of ending the host. A signal raised meanwhile by our own write is taken back.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&_Pipe);
    sigaddset(&_Pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &_Pipe, &_Before);
    sigset_t pending;
    sigemptyset(&pending);
    _WasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalBlock() {
    if (_Raised && !_WasPending) {
      const timespec none{0, 0};
      while (::sigtimedwait(&_Pipe, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &_Before, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;
  void Raised() { _Raised = true; }

 private:
  sigset_t _Pipe{}, _Before{};
  bool _WasPending = false;
  bool _Raised = false;
};

}  // namespace

std::int64_t ZelChromiumProcess::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ZelChromiumProcess::StartTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Fields after the name start at the third; the start time is the twenty-second.
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return field;
  return {};
}

int ZelChromiumProcess::SweepProfiles(const std::string& folder) {
  int swept = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kProfilePrefix, 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    std::ifstream owner(entry.path() / kOwnerFile);
    long pid = 0;
    std::string start;
    // A folder without its mark is being made this moment (or is no profile of ours).
    if (!(owner >> pid >> start) || pid <= 0) continue;
    if (StartTimeOf(static_cast<pid_t>(pid)) == start) continue;  // its owner lives
    std::filesystem::remove_all(entry.path(), ec);
    swept += ec ? 0 : 1;
  }
  return swept;
}

bool ZelChromiumProcess::Start(const std::string& executable, std::vector<std::string> args, std::string& error) {
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  static const bool swept = (SweepProfiles(temp), true);
  (void)swept;
  std::string pattern = temp + "/" + kProfilePrefix + "XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (!::mkdtemp(folder.data())) {
    error = "the browser's profile folder cannot be made: " + std::string(std::strerror(errno));
    return false;
  }
  _Profile = folder.data();
  {
    std::ofstream owner(_Profile + "/" + kOwnerFile);
    owner << ::getpid() << ' ' << StartTimeOf(::getpid()) << '\n';
  }

  int commands[2] = {-1, -1}, answers[2] = {-1, -1}, errors[2] = {-1, -1};
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    error = "no pipe for the browser: " + std::string(std::strerror(errno));
    CloseAll({commands[0], commands[1], answers[0], answers[1], errors[0], errors[1]});
    return false;
  }
  // The browser's noise may fill its standard error while nobody reads: it loses lines then,
  // it never waits.
  ::fcntl(errors[1], F_SETPIPE_SZ, 1 << 20);
  ::fcntl(errors[1], F_SETFL, ::fcntl(errors[1], F_GETFL) | O_NONBLOCK);

  args.insert(args.begin(), executable);
  args.insert(args.begin() + 1, "--user-data-dir=" + _Profile);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  rlimit files{};
  const int lastFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                         : 1 << 16;

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "the browser cannot be started: " + std::string(std::strerror(errno));
    CloseAll({commands[0], commands[1], answers[0], answers[1], errors[0], errors[1]});
    return false;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(answers[1], F_DUPFD, 10);
    const int err = ::fcntl(errors[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 3) != 3 || ::dup2(out, 4) != 4 || ::dup2(err, 2) != 2)
      ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) != 0 || ::dup2(null, 1) != 1) ::_exit(127);
    if (::syscall(SYS_close_range, 5u, ~0u, 0u) != 0)
      for (int fd = 5; fd < lastFd; ++fd) ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // as the child does, so that the group exists whichever runs first
  _Pid = _Group = pid;
  CloseAll({commands[0], answers[1], errors[1]});
  _ToBrowser = commands[1];
  _FromBrowser = answers[0];
  _Errors = errors[0];
  for (int fd : {_ToBrowser, _FromBrowser, _Errors}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

bool ZelChromiumProcess::Write(const std::string& frame, std::int64_t deadlineMs) {
  PipeSignalBlock block;
  std::size_t written = 0;
  while (written < frame.size()) {
    if (_ToBrowser < 0) return false;
    const ssize_t n = ::write(_ToBrowser, frame.data() + written, frame.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) block.Raised();
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The pipe is full: the browser may itself be waiting for us to read, so read meanwhile.
    if (RemainingMs(deadlineMs) <= 0) return false;
    pollfd p[2] = {{_ToBrowser, POLLOUT, 0}, {_FromBrowser, POLLIN, 0}};
    const int ready = ::poll(p, 2, RemainingMs(deadlineMs));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP)) && ReadFrames(0, _Early) == Read::Closed) return false;
    if (ready > 0 && (p[0].revents & (POLLERR | POLLHUP))) return false;
  }
  return true;
}

ZelChromiumProcess::Read ZelChromiumProcess::ReadFrames(std::int64_t deadlineMs, std::deque<std::string>& frames) {
  const std::size_t before = frames.size();
  if (&frames != &_Early)
    while (!_Early.empty()) {
      frames.push_back(std::move(_Early.front()));
      _Early.pop_front();
    }
  if (_FromBrowser < 0) return Read::Closed;
  for (;;) {
    const int wait = frames.size() > before ? 0 : RemainingMs(deadlineMs);
    pollfd p[2] = {{_FromBrowser, POLLIN, 0}, {_Errors, POLLIN, 0}};
    const int ready = ::poll(p, _Errors >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;  // the rest of the wait, not the whole of it again
    if (ready < 0) return Read::Closed;
    if (ready > 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) ReadErrors();
    if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char chunk[65536];
      for (;;) {
        const ssize_t n = ::read(_FromBrowser, chunk, sizeof chunk);
        if (n > 0) {
          std::size_t start = _In.size();
          _In.append(chunk, static_cast<std::size_t>(n));
          std::size_t from = 0;
          for (std::size_t nul; (nul = _In.find('\0', start)) != std::string::npos; start = from = nul + 1)
            frames.emplace_back(_In, from, nul - from);
          if (from > 0) _In.erase(0, from);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return Read::Closed;
      }
    }
    if (frames.size() > before) return Read::Some;
    if (RemainingMs(deadlineMs) <= 0) return Read::Nothing;
  }
}

void ZelChromiumProcess::ReadErrors() {
  if (_Errors < 0) return;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(_Errors, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) {
        ::close(_Errors);
        _Errors = -1;
      }
      return;
    }
    _ErrorLine.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = _ErrorLine.find('\n')) != std::string::npos; _ErrorLine.erase(0, end + 1))
      if (std::string_view(_ErrorLine).substr(0, end).find("javascript OOM") != std::string_view::npos) ++_OutOfMemory;
    if (_ErrorLine.size() > 4096) _ErrorLine.erase(0, _ErrorLine.size() - 4096);
  }
}

int ZelChromiumProcess::TakeOutOfMemory() {
  ReadErrors();
  const int count = _OutOfMemory;
  _OutOfMemory = 0;
  return count;
}

std::string ZelChromiumProcess::Ended() {
  if (!_Reaped && _Pid > 0) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(_Pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == _Pid) {
      _Reaped = true;
      _Status = status;
    }
  }
  if (!_Reaped) return {};
  if (WIFSIGNALED(_Status)) return "it was killed by signal " + std::to_string(WTERMSIG(_Status));
  return "it exited with status " + std::to_string(WEXITSTATUS(_Status));
}

bool ZelChromiumProcess::AwaitEnd(std::int64_t deadlineMs) {
  if (_Pid <= 0 || _Reaped) return true;
  // The process's own descriptor becomes readable when it ends: no polling of its state.
  const int ending = static_cast<int>(::syscall(SYS_pidfd_open, _Pid, 0));
  std::deque<std::string> dropped;
  while (Ended().empty() && RemainingMs(deadlineMs) > 0) {
    // What it still says is read and dropped, so that it is never held up writing.
    pollfd p[2] = {{ending, POLLIN, 0}, {_FromBrowser, POLLIN, 0}};
    const nfds_t count = _FromBrowser >= 0 ? 2 : 1;
    if (ending < 0) {
      // A kernel without process descriptors: the state is looked at every few milliseconds.
      p[0].fd = -1;
    }
    const int ready = ::poll(p, count, ending < 0 ? std::min(RemainingMs(deadlineMs), 5) : RemainingMs(deadlineMs));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && count == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (ReadFrames(0, dropped) == Read::Closed) {
        ::close(_FromBrowser);
        _FromBrowser = -1;
      }
      dropped.clear();
    }
  }
  if (ending >= 0) ::close(ending);
  return !Ended().empty();
}

void ZelChromiumProcess::Stop() {
  CloseAll({_ToBrowser, _FromBrowser, _Errors});
  _ToBrowser = _FromBrowser = _Errors = -1;
  // The group goes in any case: renderers outlive a browser that was reaped before.
  if (_Group > 0) ::kill(-_Group, SIGKILL);
  if (_Pid > 0 && !_Reaped) {
    ::kill(_Pid, SIGKILL);
    // Killed, it ends at once; the wait is bounded all the same.
    AwaitEnd(NowMs() + 1000);
  }
  _Pid = _Group = -1;
  _Reaped = false;
  _In.clear();
  _Early.clear();
  if (!_Profile.empty()) {
    // Another process of the group may still be ending while the folder goes (its last file
    // written as it was killed): the removal is tried again for a moment.
    const std::int64_t deadline = NowMs() + 500;
    for (;;) {
      std::error_code ec;
      std::filesystem::remove_all(_Profile, ec);
      if ((!ec && !std::filesystem::exists(_Profile, ec)) || NowMs() >= deadline) break;
      ::usleep(2000);
    }
    _Profile.clear();
  }
}
