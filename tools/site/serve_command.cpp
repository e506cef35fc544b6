/*
 * Runs the live preview from the command line until a signal asks it to stop. Serve parses its
 * flags, blocks the stop signals, starts the preview and then sleeps in sigwait while the preview
 * works. The order matters: the signals must be blocked before the preview starts, because threads
 * inherit the signal mask of the thread that creates them.
 */
#include "tools/site/serve_command.h"

#include <signal.h>

#include <iostream>
#include <mutex>
#include <sstream>

#include "flags/flagset.h"
#include "logging/logging.h"
#include "serve/preview.h"

namespace folio::tools {

namespace {

constexpr const char* kUsage =
    R"(folio serve builds the site, serves it and rebuilds it as you save.

Usage:
  folio serve [options]

Options:
)";

// "--port 8080" and "-p 8080" as "--port=8080" and "-p8080", as folio build takes them.
std::vector<std::string> JoinValues(flags::FlagSet& fs, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    flags::Flag* f = nullptr;
    // The size test leaves out a bare "--", which names no flag.
    if (a.starts_with("--") && a.size() > 2 && a.find('=') == std::string::npos) {
      f = fs.Lookup(a.substr(2));
    } else if (a.size() == 2 && a[0] == '-' && a[1] != '-') {
      // Searches by the one-letter form, as Lookup is used here with long names.
      fs.VisitAll([&](flags::Flag& g) {
        if (g.Shorthand == a.substr(1)) f = &g;
      });
    }
    // A bool flag takes no separate value, and a flag at the very end has none to join; both go
    // through unchanged.
    if (f && f->Value->Type() != "bool" && i + 1 < args.size()) {
      out.push_back(a + (a[1] == '-' ? "=" : "") + args[++i]);
    } else {
      out.push_back(a);
    }
  }
  return out;
}

}  // namespace

int Serve(const std::vector<std::string>& args) {
  flags::FlagSet fs("folio serve", flags::ErrorReturn);
  // Takes the flag set's own output, which is dropped; the error is printed below.
  std::ostringstream flagOut;
  fs.SetOutput(&flagOut);
  std::string* source = fs.StringP("source", "s", ".", "the site's folder");
  std::string* bind = fs.String("bind", "127.0.0.1",
                                "the address to listen on; any other than this machine's own "
                                "makes the preview reachable from the network");
  int64_t* port = fs.IntP("port", "p", 1313, "the port to listen on; 0 picks a free one");
  bool* drafts = fs.BoolP("drafts", "D", false, "include pages marked draft");
  bool* future = fs.BoolP("future", "F", false, "include pages dated in the future");
  bool* help = fs.BoolP("help", "h", false, "print this help");
  value::Error err = fs.Parse(JoinValues(fs, args));
  if (err || fs.NArg() > 0) {
    std::cerr << "folio serve: " << (err ? err.message() : "unexpected argument " + fs.Arg(0))
              << "\nRun 'folio serve --help' for the options.\n";
    return 2;
  }
  if (*help) {
    std::cout << kUsage << fs.FlagUsages();
    return 0;
  }
  // 0 is allowed and asks for a free port, so the address printed later comes from the preview and
  // not from this number.
  if (*port < 0 || *port > 65535) {
    std::cerr << "folio serve: --port wants a number from 0 to 65535\n";
    return 2;
  }

  // The signals are taken by this thread alone (sigwait below), never by the server's threads,
  // so that Ctrl-C stops the preview cleanly and its temporary folder goes with it.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // sigwait needs its signals blocked: otherwise their default action would end the process before
  // Stop could run.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before the preview and so destroyed after it, as the print callback holds a reference
  // to it. The lock keeps lines from different threads whole.
  std::mutex printMu;
  serve::PreviewOptions o;
  o.source = *source;
  o.bind = *bind;
  o.port = static_cast<int>(*port);
  o.drafts = *drafts;
  o.future = *future;
  o.print = [&](std::string_view line) {
    std::lock_guard<std::mutex> lock(printMu);
    // The prefix of the line picks the stream, so a new kind of problem line needs one of these
    // two to reach standard error.
    bool problem = line.starts_with("error: ") || line.starts_with("warning: ");
    (problem ? std::cerr : std::cout) << line << std::endl;
  };
  if (!serve::IsLoopback(*bind)) {
    o.print("warning: listening on " + *bind +
            ": the preview is reachable from the network, not only from this machine");
  }
  // Every problem of a build is printed once, from its report; the channels would repeat them.
  logging::SetStdoutThreshold(logging::LevelFatal);
  serve::Preview preview(o);
  if (value::Error e = preview.Start()) {
    std::cerr << "error: " << e.message() << "\n";
    return 1;
  }
  o.print("serving " + *source + " at " + preview.address() + " (Ctrl-C stops)");
  int sig = 0;
  // Sleeps until one of the three signals comes. One that arrived since the block above is still
  // pending and is taken at once.
  sigwait(&stopSignals, &sig);
  o.print("stopping");
  preview.Stop();
  return 0;
}

}  // namespace folio::tools
