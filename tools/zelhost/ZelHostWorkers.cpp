// The run's worker processes and shards (ZelHostWorkers.h). A worker reads the index of its
// next input from a pipe, one per line, and answers on another pipe with one record per
// outcome: its length, then its fields, each as its length, a colon and its bytes.
#include "ZelHostWorkers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ZelWebEngine.h"

namespace {

// The parent's record of one child process. A descriptor of -1 means closed: tasks closes first,
// when no input is left to give, and results closes when its end of file is read, after which the
// pid is waited for.
struct Worker {
  pid_t pid = -1;
  int tasks = -1;    // the parent writes indices here
  int results = -1;  // and reads records here
  std::string received;
  long playing = -1;  // the index it plays, -1 when free
};

// A pipe may take fewer bytes than offered, so this loops until all are written. False means the
// reader is gone or the write failed.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The length prefix lets a value hold colons and newlines unescaped: "a:b" is stored as "3:a:b".
void Field(std::string& record, std::string_view value) {
  record += std::to_string(value.size());
  record += ':';
  record += value;
}

// Reads the next field of `record` from `at`; false when the record is cut short.
bool NextField(std::string_view record, std::size_t& at, std::string& value) {
  const std::size_t colon = record.find(':', at);
  if (colon == std::string_view::npos) return false;
  char* end = nullptr;
  const std::string digits(record.substr(at, colon - at));
  const unsigned long long size = std::strtoull(digits.c_str(), &end, 10);
  // The size is checked against what follows the colon: "5:abc" leaves 5 - 1 - 1 = 3 bytes, less
  // than 5, so it is refused.
  if (digits.empty() || *end != '\0' || size > record.size() - colon - 1) return false;
  value.assign(record.substr(colon + 1, size));
  at = colon + 1 + size;
  return true;
}

struct Played {
  ZelHostOutcome outcome;
  std::string out, err;  // what the scenario wrote to each output
};

// The order of the fields is a contract with Decode, which reads them by position: f[0] is the
// index, f[11] the account and f[12] the number of attachments. A new field has to be added on
// both sides.
std::string Encode(std::size_t index, const Played& played) {
  const ZelHostOutcome& o = played.outcome;
  char seconds[40];
  // Seventeen significant digits bring a double back to exactly the same value.
  std::snprintf(seconds, sizeof seconds, "%.17g", o.seconds);
  std::string record;
  for (const std::string& value : {std::to_string(index), o.file, std::to_string(o.status), o.message, o.note,
                                   std::to_string(o.expectations), std::to_string(o.events), std::string(seconds),
                                   played.out, played.err, o.started, o.account})
    Field(record, value);
  // The pictures it wrote: their count, then each name.
  Field(record, std::to_string(o.attachments.size()));
  for (const std::string& attachment : o.attachments) Field(record, attachment);
  // The outer length, ended by a newline, tells the parent when the whole record has arrived.
  return std::to_string(record.size()) + "\n" + record;
}

// On false, `played` may be partly filled, so the caller passes a fresh one and drops it.
bool Decode(std::string_view record, std::size_t& index, Played& played) {
  std::string f[13];
  std::size_t at = 0;
  for (std::string& value : f)
    if (!NextField(record, at, value)) return false;
  const std::size_t attachments = std::strtoull(f[12].c_str(), nullptr, 10);
  for (std::size_t i = 0; i < attachments; ++i) {
    std::string attachment;
    if (!NextField(record, at, attachment)) return false;
    played.outcome.attachments.push_back(std::move(attachment));
  }
  ZelHostOutcome& o = played.outcome;
  index = std::strtoull(f[0].c_str(), nullptr, 10);
  o.file = f[1];
  o.status = std::atoi(f[2].c_str());
  o.message = f[3];
  o.note = f[4];
  o.expectations = std::atoi(f[5].c_str());
  o.events = std::strtoull(f[6].c_str(), nullptr, 10);
  o.seconds = std::strtod(f[7].c_str(), nullptr);
  played.out = f[8];
  played.err = f[9];
  o.started = f[10];
  o.account = f[11];
  return true;
}

// What one memory stream collected, the stream closed.
std::string Collected(std::FILE* stream, char*& text, std::size_t& size) {
  // The buffer and size of a memory stream are final only once it is closed or flushed, so closing
  // comes first; the buffer is then the caller's to free. Using the size keeps NUL bytes in the
  // output.
  std::fclose(stream);
  std::string collected(text ? text : "", size);
  std::free(text);
  return collected;
}

// The child's whole life after the fork; it must not return, or the child would go on into the
// parent's fork loop. It normally ends when the parent closes the tasks pipe and the read gives 0.
[[noreturn]] void Work(int tasks, int results, const std::vector<ZelHostInput>& inputs, const ZelHostPlayInput& play) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(tasks, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c != '\n') {
      line += c;
      continue;
    }
    const std::size_t index = std::strtoull(line.c_str(), nullptr, 10);
    line.clear();
    if (index >= inputs.size()) break;
    char *outText = nullptr, *errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = ::open_memstream(&outText, &outSize);
    std::FILE* err = ::open_memstream(&errText, &errSize);
    if (!out || !err) break;
    Played played;
    played.outcome = play(inputs[index], out, err);
    played.out = Collected(out, outText, outSize);
    played.err = Collected(err, errText, errSize);
    // The record is also the signal that this worker is free: the parent sends the next index only
    // after receiving it.
    if (!WriteAll(results, Encode(index, played))) break;
  }
  // _exit runs no exit handlers and flushes no streams, so the engines are shut down and the
  // streams flushed by hand.
  ZelWebShutdownEngines();
  std::fflush(stdout);
  std::fflush(stderr);
  // Not exit(): the handlers and buffers the worker inherited belong to the run's process.
  ::_exit(0);
}

// Blocks until the child is gone, and reaps it so that no zombie stays behind.
std::string HowItEnded(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "it cannot be waited for";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::vector<ZelHostOutcome> ZelHostPlayInWorkers(const std::vector<ZelHostInput>& inputs, int jobs,
                                                 const ZelHostPlayInput& play, const ZelHostOutcomeDone& done,
                                                 std::FILE* out, std::FILE* err) {
  // One slot per input, empty until its outcome is known. Both the printing and the last loop,
  // which plays what is left, go by which slots are empty.
  std::vector<std::optional<Played>> played(inputs.size());
  std::vector<Worker> workers;
  // Text still buffered at the fork would be copied into each child and could be written twice.
  std::fflush(out);
  std::fflush(err);
  std::fflush(stdout);
  std::fflush(stderr);
  // A worker that ended is seen on its results pipe; writing to it must not end the run.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  // At least one worker and at most one per input: 8 jobs for 3 inputs make 3 workers, 0 jobs make
  // 1, and no inputs make none.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), inputs.size());
  for (std::size_t w = 0; w < count; ++w) {
    int tasks[2], results[2];
    if (::pipe(tasks) != 0) break;
    if (::pipe(results) != 0) {
      ::close(tasks[0]);
      ::close(tasks[1]);
      break;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The other workers' pipes stay with the parent alone, so that each sees its end.
      for (const Worker& other : workers) {
        ::close(other.tasks);
        ::close(other.results);
      }
      ::close(tasks[1]);
      ::close(results[0]);
      Work(tasks[0], results[1], inputs, play);
    }
    ::close(tasks[0]);
    ::close(results[1]);
    // The child's pipe ends are already closed here: if the parent kept results[1], it would never
    // read an end of file when the child ends. After a failed fork the workers already made carry
    // on.
    if (pid < 0) {
      ::close(tasks[1]);
      ::close(results[0]);
      break;
    }
    workers.push_back({pid, tasks[1], results[0], {}, -1});
  }

  std::size_t next = 0, printed = 0;
  std::vector<ZelHostOutcome> outcomes;
  // Hands over the next input, or closes the tasks pipe so that the worker leaves its loop. `next`
  // moves only after a successful write, so an input that could not be sent stays for another
  // worker.
  const auto give = [&](Worker& worker) {
    if (worker.tasks < 0) return;
    if (next < inputs.size() && WriteAll(worker.tasks, std::to_string(next) + "\n")) {
      worker.playing = static_cast<long>(next++);
      return;
    }
    ::close(worker.tasks);
    worker.tasks = -1;
  };
  // Prints only the unbroken run of finished inputs: with 0 and 2 done but not 1, only 0 is
  // printed and 2 waits. `outcomes` is filled here, so it has the same order.
  const auto print = [&] {
    for (; printed < played.size() && played[printed]; ++printed) {
      const Played& p = *played[printed];
      std::fwrite(p.out.data(), 1, p.out.size(), out);
      std::fwrite(p.err.data(), 1, p.err.size(), err);
      if (done) done(p.outcome);
      outcomes.push_back(p.outcome);
    }
  };
  for (Worker& worker : workers) give(worker);
  for (;;) {
    // Rebuilt each round because finished workers drop out; of[i] is the worker behind watched[i].
    std::vector<pollfd> watched;
    std::vector<Worker*> of;
    for (Worker& worker : workers) {
      if (worker.results < 0) continue;
      watched.push_back({worker.results, POLLIN, 0});
      of.push_back(&worker);
    }
    if (watched.empty()) break;
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      // Events other than POLLIN pass too: a hang-up without data must reach the read, whose 0
      // marks the worker's end.
      if (watched[i].revents == 0) continue;
      Worker& worker = *of[i];
      char chunk[65536];
      const ssize_t n = ::read(worker.results, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        worker.received.append(chunk, static_cast<std::size_t>(n));
        for (;;) {
          const std::size_t newline = worker.received.find('\n');
          if (newline == std::string::npos) break;
          const std::size_t size = std::strtoull(worker.received.c_str(), nullptr, 10);
          // A record larger than one read stays in `received` until later rounds bring the rest.
          if (worker.received.size() - newline - 1 < size) break;
          std::size_t index = 0;
          Played p;
          // An outcome counts only if it names the input this worker was given, so it cannot fill
          // another's slot.
          if (Decode(std::string_view(worker.received).substr(newline + 1, size), index, p) && index < played.size() &&
              static_cast<long>(index) == worker.playing) {
            played[index] = std::move(p);
            worker.playing = -1;
          }
          worker.received.erase(0, newline + 1 + size);
          give(worker);
        }
        continue;
      }
      // The worker has ended: what it was playing fails with how it ended.
      ::close(worker.results);
      worker.results = -1;
      // `give` may have closed this already; closing the number again could hit a descriptor
      // reused since.
      if (worker.tasks >= 0) ::close(worker.tasks);
      worker.tasks = -1;
      const std::string how = HowItEnded(worker.pid);
      // A worker that ended for want of inputs has nothing in play and adds no failure.
      if (worker.playing >= 0) {
        Played p;
        p.outcome.file = inputs[static_cast<std::size_t>(worker.playing)].path;
        p.outcome.status = 1;  // ZelHostExitFailed
        p.outcome.message = p.outcome.file + ": the worker process playing it ended (" + how + ")";
        played[static_cast<std::size_t>(worker.playing)] = std::move(p);
        worker.playing = -1;
      }
    }
    print();
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  // Inputs no worker could take (no process could be made) are played here, in order.
  for (std::size_t i = 0; i < played.size(); ++i) {
    // Failures reported for ended workers fill their slots too, so those inputs are not played
    // again.
    if (played[i]) continue;
    char *outText = nullptr, *errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* o = ::open_memstream(&outText, &outSize);
    std::FILE* e = ::open_memstream(&errText, &errSize);
    Played p;
    // Without a memory stream the scenario writes straight to the real output, and p.out or p.err
    // stays empty, so nothing is printed twice.
    p.outcome = play(inputs[i], o ? o : out, e ? e : err);
    if (o) p.out = Collected(o, outText, outSize);
    if (e) p.err = Collected(e, errText, errSize);
    played[i] = std::move(p);
  }
  print();
  return outcomes;
}

std::vector<ZelHostInput> ZelHostShard(std::vector<ZelHostInput> inputs, int index, int count) {
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const ZelHostInput& a, const ZelHostInput& b) { return a.path < b.path; });
  std::vector<ZelHostInput> shard;
  // With 5 sorted inputs and a count of 2, shard 1 takes positions 0, 2 and 4, and shard 2 takes 1
  // and 3. A count of 0 or less, or an index outside 1 .. count, gives an empty shard.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (count > 0 && static_cast<int>(i % static_cast<std::size_t>(count)) == index - 1) shard.push_back(inputs[i]);
  return shard;
}
