// The trial load of a module library in a child process (ZelHostModuleTrial.h): the child
// forks from the host, so it sees the host's declarations (a class declared again is found
// there), loads the library, and writes its report to a pipe as NUL-ended records; a signal
// handler and a terminate handler report the endings the library can cause while loading.
#include "ZelHostModuleTrial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>

#include "ZelCommandClassRegistration.h"
#include "ZelObjectModeler.h"

namespace {

int g_Report = -1;  // the child's end of the pipe

void WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(g_Report, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// One record: its key, a space, its text, a NUL.
void Record(std::string_view key, std::string_view text) {
  std::string record(key);
  record += ' ';
  record.append(text.data(), text.size());
  record += '\0';
  WriteAll(record.data(), record.size());
}

// Async-signal-safe: the signal's number as a record, then the signal's own ending.
void OnSignal(int number) {
  char record[16] = "signal ";
  std::size_t at = 7;
  char digits[8];
  int n = 0;
  for (int v = number; v > 0 && n < 7; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n > 0 && at < sizeof record - 1) record[at++] = digits[--n];
  record[at++] = '\0';
  WriteAll(record, at);
  signal(number, SIG_DFL);
  raise(number);
}

// The exception escaping: its text as a record, and the child ends.
[[noreturn]] void Escaped(std::exception_ptr escaped) {
  std::string text = "(no exception)";
  if (escaped) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "an exception that is not a std::exception";
    }
  }
  Record("exception", text);
  _exit(3);
}

[[noreturn]] void OnTerminate() { Escaped(std::current_exception()); }

// The library's own definition of `symbol` (not one of a library it depends on), or null.
const void* OwnSymbol(void* handle, const char* symbol) {
  const void* address = dlsym(handle, symbol);
  link_map* map = nullptr;
  Dl_info info{};
  if (!address || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(address, &info)) return nullptr;
  return info.dli_fbase == reinterpret_cast<void*>(map->l_addr) ||
                 (info.dli_fname && map->l_name && std::strcmp(info.dli_fname, map->l_name) == 0)
             ? address
             : nullptr;
}

[[noreturn]] void Child(const std::string& file) {
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(number, &action, nullptr);
  }
  std::set_terminate(OnTerminate);
  const std::uint64_t classes = ZelCommandClassDeclarations::Count();
  const int modules = ZelOMModule::Count();
  const std::size_t refusals = ZelCommandClassDeclarations::Refusals().size();
  dlerror();
  void* handle = nullptr;
  // An exception of a static initialiser comes out of the loader, which its declaration says
  // never throws: the call goes through a pointer the compiler cannot see into, so that the
  // handler stays. One thrown where it cannot unwind ends in the terminate handler.
  void* (*volatile open)(const char*, int) = dlopen;
  try {
    handle = open(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  } catch (...) {
    Escaped(std::current_exception());
  }
  if (!handle) {
    const char* error = dlerror();
    Record("cannot-open", error ? error : "unknown error");
    _exit(0);
  }
  Record("classes", std::to_string(ZelCommandClassDeclarations::Count() - classes));
  Record("modules", std::to_string(ZelOMModule::Count() - modules));
  const std::vector<std::string> refused = ZelCommandClassDeclarations::Refusals();
  for (std::size_t i = refusals; i < refused.size(); ++i) Record("refused", refused[i]);
  if (const void* stamp = OwnSymbol(handle, "ZelContractStamp")) {
    Record("stamp", std::string_view(static_cast<const char*>(stamp), strnlen(static_cast<const char*>(stamp), 200)));
  }
  if (OwnSymbol(handle, "ZelModuleLoadsGlobal")) Record("global", "");
  Record("end", "");
  _exit(0);
}

void Apply(ZelHostModuleTrial& trial, std::string_view key, std::string_view text) {
  if (key == "cannot-open") {
    trial.ending = ZelHostModuleTrial::Ending::CannotOpen;
    trial.text = text;
  } else if (key == "classes") {
    trial.classes = std::stoull(std::string(text));
  } else if (key == "modules") {
    trial.modules = std::stoi(std::string(text));
  } else if (key == "refused") {
    trial.refusals.emplace_back(text);
  } else if (key == "stamp") {
    trial.stamped = true;
    trial.stamp = text;
  } else if (key == "global") {
    trial.global = true;
  } else if (key == "end") {
    trial.ending = ZelHostModuleTrial::Ending::Loaded;
  } else if (key == "exception") {
    trial.ending = ZelHostModuleTrial::Ending::Exception;
    trial.text = text;
  } else if (key == "signal") {
    trial.ending = ZelHostModuleTrial::Ending::Signal;
    trial.signal = std::stoi(std::string(text));
  }
}

}  // namespace

ZelHostModuleTrial ZelHostTryModule(const std::string& file, int seconds) {
  ZelHostModuleTrial trial;
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    trial.text = "no pipe for the trial load: " + std::string(std::strerror(errno));
    return trial;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) {
    trial.text = "no process for the trial load: " + std::string(std::strerror(errno));
    close(pipe[0]);
    close(pipe[1]);
    return trial;
  }
  if (child == 0) {
    close(pipe[0]);
    g_Report = pipe[1];
    Child(file);
  }
  close(pipe[1]);
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd wait{pipe[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char buffer[4096];
    const ssize_t n = read(pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  for (std::size_t start = 0; start < received.size();) {
    std::size_t end = received.find('\0', start);
    if (end == std::string::npos) break;  // a record cut short
    const std::string_view record(received.data() + start, end - start);
    const std::size_t space = record.find(' ');
    Apply(trial, record.substr(0, space), space == std::string_view::npos ? std::string_view() : record.substr(space + 1));
    start = end + 1;
  }
  if (timedOut) {
    trial.ending = ZelHostModuleTrial::Ending::TimedOut;
  } else if (WIFSIGNALED(status) && trial.ending != ZelHostModuleTrial::Ending::Exception) {
    trial.ending = ZelHostModuleTrial::Ending::Signal;
    trial.signal = WTERMSIG(status);
  } else if (trial.ending == ZelHostModuleTrial::Ending::Other) {
    trial.text = WIFEXITED(status) ? "it ended the process with status " + std::to_string(WEXITSTATUS(status))
                                   : std::string("it ended the process");
  }
  return trial;
}
