// An HTTP server for a built site during preview: it serves the files of one folder (index.html
// for folders, the site's 404.html for what is missing, no folder listings, nothing outside the
// folder), adds a reload script to HTML pages, tells open pages to reload through Server-Sent
// Events, and shows the errors of a failed build in place of every page.
//
//   folio::serve::Server s({.bind = "127.0.0.1", .port = 1313});
//   if (auto e = s.Start("built-site")) ...;
//   s.Changed({"blog/a/index.html", "css/site.css"});
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "value/value.h"

namespace folio::serve {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 1313;  // 0: any free port (see Server::port)
  // Connections served at once; an open page's event stream holds one for as long as it is open,
  // and at most half of them are given to event streams.
  int threads = 32;
  // A client that sends nothing (or takes no data) for this long loses its connection, and so
  // does one whose request has not arrived whole this long after it began.
  int timeoutSeconds = 5;
  int requestSeconds = 20;
};

// Whether connections to `address` can only come from this machine (127.0.0.0/8, ::1,
// "localhost").
bool IsLoopback(const std::string& address);

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving `root` on threads of its own. An address that is taken or cannot
  // be bound is an error.
  value::Error Start(const std::string& root);
  void Stop();
  int port() const;  // the bound port

  // After a build: the files (relative to the root) whose bytes changed, appeared or went away;
  // the pages showing them reload. Clears a failure.
  void Changed(const std::vector<std::string>& files);
  // After a failed build: every HTML request gets a page listing `errors` until the next
  // Changed; every open page reloads to show it.
  void Failed(std::vector<std::string> errors);

  // Runs `write` (a build writing into the root) while no request reads a file there: requests
  // arriving meanwhile wait for it and then see the new files, never half of one. A large file
  // other than a page is sent after the wait, from the file it opened: a build must replace
  // such a file (a new file renamed over it), not write over it.
  void Exclusive(const std::function<void()>& write);
  // Requests waiting for an Exclusive to end; for tests.
  size_t waiting() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace folio::serve
