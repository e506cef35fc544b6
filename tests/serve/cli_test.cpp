// folio serve as a process: the address it prints, the warning for a non-loopback address, and
// a clean stop on SIGINT that leaves no temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "site/new_site.h"
#include "tests/serve/http_client.h"

namespace {

namespace fs = std::filesystem;

// The -1 defaults are what the test sees when no pipe could be made.
struct Child {
  pid_t pid = -1;
  int out = -1;  // standard output and error together
};

// Runs args[0] with the remaining arguments in a new process whose output goes into a pipe. A
// failed pipe and a failed fork both give pid -1, so the caller's check for a positive pid covers
// them. The caller must reap the child and close `out`.
Child Spawn(const std::vector<std::string>& args, const std::string& tmpdir) {
  int p[2];
  if (pipe(p) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[0]);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and buffered output that the child
    // copied from the test process.
    _exit(127);
  }
  // While the parent held this write end open, read would not report end of file after the child
  // exits.
  close(p[1]);
  return {pid, p[0]};
}

// Reads until `want` shows up or `ms` pass.
std::string ReadUntil(int fd, const std::string& want, std::string& all, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (all.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd pf{fd, POLLIN, 0};
    // Waiting in slices of at most 100 ms lets the loop look at the deadline again when the child
    // is silent.
    if (poll(&pf, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

TEST(ServeCommand, PrintsTheAddressWarnsOffLoopbackAndStopsCleanly) {
  // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
  // afterwards.
  std::string tmpl = (fs::temp_directory_path() / "folio-serve-cli-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path dir = tmpl, tmp = dir / "tmp";
  fs::create_directories(tmp);
  ASSERT_FALSE(folio::site::NewSite((dir / "s").string()));

  struct Case {
    std::string bind;
    bool warns;
  } cases[] = {{"127.0.0.1", false}, {"0.0.0.0", true}};
  for (const Case& c : cases) {
    Child ch = Spawn(
        {FOLIO_BIN, "serve", "--source", (dir / "s").string(), "--bind", c.bind, "--port", "0"},
        tmp.string());
    ASSERT_GT(ch.pid, 0);
    std::string all;
    ReadUntil(ch.out, "(Ctrl-C stops)", all, 10000);
    size_t at = all.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << all;
    int port = std::stoi(all.substr(at + 17));
    EXPECT_EQ(all.find("reachable from the network") != std::string::npos, c.warns) << all;
    EXPECT_EQ(folio::serve::testing::Request(port, "GET", "/").status, 200);
    EXPECT_FALSE(fs::is_empty(tmp)) << "builds into a temporary folder";
    kill(ch.pid, SIGINT);
    int status = 0;
    // Wait before looking at the folder: until the child has exited, it may still be removing its
    // files.
    waitpid(ch.pid, &status, 0);
    close(ch.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
    EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is left behind";
    EXPECT_FALSE(fs::exists(dir / "s/public")) << "serving writes nothing into the site";
  }
  fs::remove_all(dir);
}

}  // namespace
