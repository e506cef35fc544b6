/*
 * Runs an external program with its input and outputs on pipes, and checks beforehand whether a
 * name can be run at all. RunCommand spawns the program, closes its own copies of the program's
 * pipe ends, lets one poll loop move all the data, and then reaps the process. The outcome gathers
 * in one CommandResult, where the first error recorded wins and output read before a failure is
 * kept. Closing, killing and waiting happen in a fixed order, so that neither side waits for the
 * other forever.
 */
#include "helpers/content/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace folio::helpers {

namespace {

using value::Error;

// Owns one descriptor, with -1 for none, so every early return closes what was opened. Pass it by
// reference: a copy would close the same number twice.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool makePipe(Fd& r, Fd& w) {
  int p[2];
  // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes on 0, 1
  // and 2 do not inherit the flag.
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  r.fd = p[0];
  w.fd = p[1];
  return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string quoted(std::string_view name) {
  std::string q;
  q.reserve(name.size() + 2);
  q += '"';
  q += name;
  q += '"';
  return q;
}

// Writing to a program that stopped reading raises SIGPIPE; it is blocked in this thread for the
// exchange and a signal this exchange caused is consumed, so the process is not killed.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the exchange belongs to someone else and must be left for
    // them.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        // The zero timeout makes this a poll, and it has to come before the old mask returns,
        // since unblocking would deliver the signal.
        timespec zero{0, 0};
        sigtimedwait(&pipeSet_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipeSet_, old_;
  bool wasPending_;
};

// Feeds `input` and drains the outputs until both reach their end, or until the standard output
// passes `maxOutput` (then false). Standard error past its bound is read and dropped, so the
// program never blocks on it.
bool exchange(Fd& in, Fd& out, Fd& err, std::string_view input, std::size_t maxOutput,
              CommandResult& r) {
  std::size_t written = 0;
  // With nothing to send, closing at once lets the program see end of input.
  if (input.empty()) in.reset();
  char buf[65536];
  while (in.fd >= 0 || out.fd >= 0 || err.fd >= 0) {
    pollfd fds[3];
    int n = 0;
    int inIx = -1, outIx = -1, errIx = -1;
    // Closed pipes are left out of the array, so each index is noted here and stays -1 for a pipe
    // that is not polled.
    if (in.fd >= 0) fds[inIx = n++] = {in.fd, POLLOUT, 0};
    if (out.fd >= 0) fds[outIx = n++] = {out.fd, POLLIN, 0};
    if (err.fd >= 0) fds[errIx = n++] = {err.fd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      r.error = Error(std::string("poll: ") + std::strerror(errno));
      // True says only that the output bound was not passed; the failure itself travels in
      // r.error.
      return true;
    }
    // Any event counts, not just POLLOUT: when the reader has gone, the write fails and that
    // closes the pipe.
    if (inIx >= 0 && fds[inIx].revents) {
      ssize_t w = ::write(in.fd, input.data() + written, input.size() - written);
      if (w > 0) {
        written += static_cast<std::size_t>(w);
        if (written == input.size()) in.reset();
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        in.reset();  // the program stopped reading; what it wrote still counts
      }
    }
    // Does one read and keeps what fits, returning false if bytes were dropped. With a bound of
    // 10, 8 bytes held and 5 read, room is 2, so 2 are kept and the result is false; output of
    // exactly the bound passes.
    auto drain = [&](int ix, Fd& fd, std::string& into, std::size_t bound) {
      if (ix < 0 || !fds[ix].revents) return true;
      ssize_t k = ::read(fd.fd, buf, sizeof buf);
      if (k > 0) {
        std::size_t room = bound - std::min(bound, into.size());
        into.append(buf, std::min(room, static_cast<std::size_t>(k)));
        return static_cast<std::size_t>(k) <= room;
      }
      // End of file or a real error closes the pipe, which is what lets the loop finish.
      if (k == 0 || (errno != EAGAIN && errno != EINTR)) fd.reset();
      return true;
    };
    if (!drain(outIx, out, r.out, maxOutput)) return false;
    drain(errIx, err, r.err, kMaxCommandStderr);
  }
  return true;
}

std::string signalName(int sig) {
  // Null for a number without a description, in which case the number itself is shown.
  const char* d = sigdescr_np(sig);
  return d ? d : std::to_string(sig);
}

}  // namespace

bool LookPath(std::string_view name) {
  if (name.empty()) return false;
  auto executable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  // A name with a slash is tested as a path and PATH is not searched.
  if (name.find('/') != std::string_view::npos) return executable(std::string(name));
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "";
  while (true) {
    std::size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    // An empty PATH entry means the current directory, so "/bin:" tries /bin and then "." and an
    // unset PATH tries only ".".
    std::string candidate = dir.empty() ? "." : std::string(dir);
    candidate += '/';
    candidate += name;
    if (executable(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

CommandResult RunCommand(std::span<const std::string> argv, std::string_view input,
                         bool collectStderr, std::size_t maxOutput) {
  CommandResult r;
  if (argv.empty()) {
    r.error = Error("exec: no command");
    return r;
  }
  // Without collectStderr the last two stay at -1, and the later steps skip them.
  Fd inR, inW, outR, outW, errR, errW;
  if (!makePipe(inR, inW) || !makePipe(outR, outW) || (collectStderr && !makePipe(errR, errW))) {
    r.error = Error(std::string("exec: pipe: ") + std::strerror(errno));
    return r;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inR.fd, 0);
  posix_spawn_file_actions_adddup2(&actions, outW.fd, 1);
  if (collectStderr) {
    posix_spawn_file_actions_adddup2(&actions, errW.fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The program starts with no signals blocked and SIGPIPE at its default, whatever this thread
  // has.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, def;
  sigemptyset(&none);
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end in a null pointer; the other entries borrow argv's strings.
  args.push_back(nullptr);

  pid_t pid;
  // The error number is the return value, not errno.
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (rc == ENOENT) {
      r.error = Error("exec: " + quoted(argv[0]) + ": executable file not found in $PATH");
    } else {
      r.error = Error("exec: " + quoted(argv[0]) + ": " + std::strerror(rc));
    }
    return r;
  }
  // The parent must drop the program's ends before the exchange, or its own open write ends would
  // keep the reads from ever reaching end of file.
  inR.reset();
  outW.reset();
  errW.reset();
  // A blocking write of a long input could stall while the program is itself stuck on a full
  // output pipe, with nobody draining it.
  setNonBlocking(inW.fd);
  setNonBlocking(outR.fd);
  if (errR.fd >= 0) setNonBlocking(errR.fd);
  bool within;
  {
    SigpipeGuard guard;
    within = exchange(inW, outR, errR, input, maxOutput, r);
  }
  // The child has not been waited for yet, so pid cannot have passed to another process.
  if (!within) ::kill(pid, SIGKILL);
  // Closing before the wait gives a program still reading its end of input, and makes further
  // writes fail rather than block, so it can exit.
  inW.reset();
  outR.reset();
  errR.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (!r.error) r.error = Error(std::string("wait: ") + std::strerror(errno));
      return r;
    }
  }
  if (r.error) return r;
  // Tested before the signal case, because the kill above would otherwise be reported as the
  // program's own death by signal.
  if (!within) {
    r.error = Error("output larger than " + std::to_string(maxOutput) + " bytes");
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    r.error = Error("exit status " + std::to_string(WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    r.error = Error(std::string("signal: ") + signalName(WTERMSIG(status)));
  }
  return r;
}

}  // namespace folio::helpers
