/*
 * Answers HTTP requests for one built folder and keeps event streams open to the pages that show
 * it. A request passes the pre-routing hook and then Serve, which answers with the reload script,
 * an event stream, or a file or error page. Changed and Failed update the failure text first and
 * then publish a numbered event, which wakes the waiting streams. The mutex mu covers generation,
 * events, failure and stopping, while the shared mutex files keeps request reads apart from
 * Exclusive writes. Stop has to wake the streams before it joins the listening thread.
 */
#include "serve/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "serve/detail/files.h"
#include "serve/detail/guard.h"
#include "serve/detail/page.h"

namespace folio::serve {

using namespace detail;

namespace {

// Events kept for pages that connect late; one that missed more reloads entirely.
constexpr size_t kKeptEvents = 64;
// Comment lines keep idle streams open through proxies and find clients that went away.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// Bounds the buffer of one provider call in SendFile, so a large download costs at most 64 KiB of
// buffer at a time.
constexpr size_t kChunk = 64 << 10;

// Inserting an empty file sets the fail bit on ss and not on in, so an empty file still counts as
// read; a file that cannot be opened leaves ok false.
std::string ReadFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  ok = static_cast<bool>(in) || in.eof();
  return ss.str();
}

// Two 32-bit random values give 16 hex digits, and the 17th byte is the terminator. Stream
// compares this prefix to tell event ids of this server from those of an earlier run.
std::string NewInstance() {
  std::random_device rd;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

}  // namespace

bool IsLoopback(const std::string& address) {
  std::string a = address;
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  if (a == "localhost") return true;
  in_addr v4;
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, a.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

struct Server::Impl {
  ServerOptions options;
  httplib::Server http;
  std::thread thread;
  std::string root;
  int port = 0;
  const std::string instance = NewInstance();

  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu, as are events, failure and stopping. It grows by one with each published event,
  // so the ids held in events are consecutive.
  uint64_t generation = 0;
  struct Event {
    uint64_t generation;
    std::string data;
  };
  std::deque<Event> events;
  // Empty means that the last build was good; Serve decides by this alone whether to show the
  // error page.
  std::vector<std::string> failure;
  bool stopping = false;
  std::atomic<int> streams{0};
  // Made in Start once the port is known and released in Stop after the thread has ended, because
  // handlers and stream clean-up use it without a null check.
  std::unique_ptr<ConnectionGuard> guard;
  // Held shared while a request finds and reads a file, exclusively while a build writes.
  std::shared_mutex files;
  std::atomic<size_t> waiting{0};

  // The caller must hold mu, since generation is read here.
  std::string BuildID() const { return instance + "-" + std::to_string(generation); }

  void Publish(std::string data) {
    {
      std::lock_guard<std::mutex> lock(mu);
      ++generation;
      events.push_back({generation, std::move(data)});
      if (events.size() > kKeptEvents) events.pop_front();
    }
    // Notified after the lock is released, so woken streams do not block at once on a mutex still
    // held here.
    cv.notify_all();
  }

  void Serve(const httplib::Request& req, httplib::Response& res);
  void Stream(const httplib::Request& req, httplib::Response& res);
  void SendFile(const httplib::Request& req, const std::string& file, int status,
                httplib::Response& res);
};

void Server::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  if (req.path == kScriptPath) {
    res.set_content(std::string(ReloadScript()), "text/javascript; charset=utf-8");
    return;
  }
  // The script and the streams are answered before the files lock is asked for, so neither waits
  // for a running build.
  if (req.path == kEventsPath) return Stream(req, res);

  // Tried without blocking first, so that waiting counts only requests a writer really holds up.
  // The lock lasts until Serve returns, which covers finding the file and reading or opening it.
  std::shared_lock<std::shared_mutex> reading(files, std::try_to_lock);
  if (!reading.owns_lock()) {
    waiting.fetch_add(1);
    reading.lock();
    waiting.fetch_sub(1);
  }
  Resolved r = Resolve(root, req.path);
  if (r.found == Found::Refused) {
    res.status = 403;
    res.set_content("403 refused: the path leaves the site or names a hidden file\n",
                    "text/plain; charset=utf-8");
    return;
  }
  if (r.found == Found::Redirect) {
    // Relative links inside a folder's index page only work below its slash.
    std::string to = r.file;
    // The query is carried over: with "/blog/" as the target folder, a request for "/blog?x=1"
    // goes to "/blog/?x=1".
    size_t q = req.target.find('?');
    if (q != std::string::npos) to += req.target.substr(q);
    res.set_redirect(to, 301);
    return;
  }
  std::string build;
  std::vector<std::string> errors;
  {
    std::lock_guard<std::mutex> lock(mu);
    build = BuildID();
    errors = failure;
  }
  // A missing path counts as HTML, so a page that a failed build never made shows the errors
  // instead of a 404. Style sheets and images are still served from the folder.
  bool html = r.found == Found::Missing || IsHTML(r.file);
  if (!errors.empty() && html) {
    res.status = 500;
    res.set_content(ErrorPage(errors, build, req.path), "text/html; charset=utf-8");
    return;
  }
  if (r.found == Found::File) return SendFile(req, r.file, 200, res);
  Resolved nf = Resolve(root, "/404.html");
  if (nf.found == Found::File) return SendFile(req, nf.file, 404, res);
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

void Server::Impl::SendFile(const httplib::Request& req, const std::string& file, int status,
                            httplib::Response& res) {
  res.status = status;
  if (IsHTML(file)) {
    bool ok = false;
    std::string bytes = ReadFile(file, ok);
    if (!ok) {
      res.status = 500;
      res.set_content("500 cannot read the file\n", "text/plain; charset=utf-8");
      return;
    }
    std::string build;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Serve still holds files shared, so no Exclusive write can fall between reading the bytes
      // and taking the id. Otherwise old bytes could carry a new id and the page would miss its
      // reload.
      build = BuildID();
    }
    // With root "/tmp/x", the file "/tmp/x/blog/index.html" gives "/blog/index.html"; this needs
    // file to lie below root.
    std::string urlPath = file.substr(root.size());
    res.set_content(InjectReload(bytes, build, urlPath), "text/html; charset=utf-8");
    return;
  }
  // Other files can be large: sent in chunks from an open file, never read whole.
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  in->seekg(0, std::ios::end);
  std::streamoff size = in->tellg();
  in->seekg(0);
  if (!*in || size < 0) {
    res.status = 500;
    res.set_content("500 cannot read the file\n", "text/plain; charset=utf-8");
    return;
  }
  // The provider runs after Serve has returned and released the files lock; the shared pointer
  // keeps the opened file alive until the response is finished. Each call seeks to its own offset
  // and may send less than asked, and the library then calls again for the rest.
  res.set_content_provider(static_cast<size_t>(size), std::string(ContentType(file)),
                           [this, in, addr = req.remote_addr, port = req.remote_port](
                               size_t offset, size_t length, httplib::DataSink& sink) {
                             guard->Active(addr,
                                           port);  // a long download is not an idle connection
                             std::string buf(std::min(length, kChunk), '\0');
                             in->seekg(static_cast<std::streamoff>(offset));
                             in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                             std::streamsize got = in->gcount();
                             // The length was already announced, so a file that yields no more
                             // bytes has to abort the response.
                             if (got <= 0) return false;
                             return sink.write(buf.data(), static_cast<size_t>(got));
                           });
}

void Server::Impl::Stream(const httplib::Request& req, httplib::Response& res) {
  // Counting before comparing keeps two connections from both taking the last slot. With 32
  // threads, 16 streams are admitted; the 17th sees 16, gives its count back and gets 503, which
  // leaves workers for ordinary requests.
  if (streams.fetch_add(1) >= std::max(1, options.threads / 2)) {
    streams.fetch_sub(1);
    res.status = 503;
    res.set_header("Retry-After", "5");
    res.set_content("503 too many open pages\n", "text/plain; charset=utf-8");
    return;
  }
  // "INSTANCE-GENERATION" of the build the page came from; a reconnecting stream says the last
  // event it had instead.
  std::string since = req.get_param_value("since");
  // The header wins because the query keeps the id from when the page was loaded, while the header
  // moves on with each event received.
  if (req.has_header("Last-Event-ID")) since = req.get_header_value("Last-Event-ID");
  uint64_t seen = 0;
  bool stale = true;
  if (since.size() > instance.size() + 1 && since.starts_with(instance) &&
      since[instance.size()] == '-') {
    stale = false;
    for (char c : since.substr(instance.size() + 1)) {
      // The bound is tested before multiplying, so seen * 10 plus a digit cannot overflow. A
      // malformed or oversized number leaves the client stale, which leads to a full reload.
      if (c < '0' || c > '9' || seen > (UINT64_MAX - 9) / 10) {
        stale = true;
        break;
      }
      seen = seen * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  // The deleter below runs even for a null pointer, when the last copy of the provider goes away.
  // The stream's slot is therefore given back however the connection ends.
  guard->Streaming(req.remote_addr, req.remote_port, true);
  auto done =
      std::shared_ptr<void>(nullptr, [this, addr = req.remote_addr, port = req.remote_port](void*) {
        guard->Streaming(addr, port, false);
        streams.fetch_sub(1);
      });
  res.set_header("Cache-Control", "no-store");
  // Asks a reverse proxy that honours this header to pass events on at once instead of buffering
  // them.
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, done, seen, stale, first = true](size_t, httplib::DataSink& sink) mutable {
        std::string out;
        {
          std::unique_lock<std::mutex> lock(mu);
          if (first) {
            first = false;
            out = "retry: 1000\n\n";
            // If events 5 to 68 are kept, a client that saw 4 is sent them all, while one that saw
            // 3 has missed event 4 and is told to reload whatever it shows.
            if (stale || seen > generation ||
                (!events.empty() && seen + 1 < events.front().generation) ||
                (events.empty() && seen < generation)) {
              // From another run of the server, or too far behind: reload whatever it shows.
              out += "id: " + BuildID() + "\nevent: reload\ndata: " + EventData({}, true) + "\n\n";
              seen = generation;
            }
          }
          if (out.empty()) {
            // The first call has the retry line to send and so never waits. The wait releases mu,
            // and a timeout leaves out empty, which becomes the keep-alive comment below.
            cv.wait_for(lock, kKeepAlive, [&] { return stopping || generation > seen; });
            if (stopping) {
              sink.done();
              return true;
            }
          }
          for (const Event& e : events) {
            if (e.generation <= seen) continue;
            out += "id: " + instance + "-" + std::to_string(e.generation) +
                   "\nevent: reload\ndata: " + e.data + "\n\n";
          }
          seen = generation;
        }
        if (out.empty()) out = ": still here\n\n";
        // Written with mu released, so a slow client cannot hold up Publish or other requests.
        return sink.write(out.data(), out.size());
      });
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

Server::~Server() { Stop(); }

value::Error Server::Start(const std::string& root) {
  Impl& m = *impl_;
  char buf[PATH_MAX];
  // Resolving the root to an absolute path without links lets SendFile cut it off by length.
  if (!realpath(root.c_str(), buf)) return value::Error(root + ": no such folder");
  m.root = buf;
  // At least two workers, so that one open event stream cannot occupy the whole pool.
  int threads = std::max(2, m.options.threads);
  m.http.new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  m.http.set_read_timeout(m.options.timeoutSeconds, 0);
  m.http.set_write_timeout(m.options.timeoutSeconds, 0);
  m.http.set_keep_alive_timeout(m.options.timeoutSeconds);
  m.http.set_keep_alive_max_count(100);
  m.http.set_payload_max_length(64 << 10);
  m.http.set_pre_routing_handler([&m](const httplib::Request& req, httplib::Response&) {
    m.guard->Active(req.remote_addr, req.remote_port);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library sends HEAD requests to the GET handlers too, so HEAD needs no route of its own.
  m.http.Get(".*",
             [&m](const httplib::Request& req, httplib::Response& res) { m.Serve(req, res); });
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("405 only GET and HEAD are served\n", "text/plain; charset=utf-8");
  };
  m.http.Post(".*", refuse);
  m.http.Put(".*", refuse);
  m.http.Patch(".*", refuse);
  m.http.Delete(".*", refuse);
  m.http.Options(".*", refuse);

  std::string host = m.options.bind;
  // The bind call wants a bare address, so "[::1]" becomes "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  bool bound = false;
  if (m.options.port == 0) {
    m.port = m.http.bind_to_any_port(host);
    bound = m.port > 0;
  } else {
    bound = m.http.bind_to_port(host, m.options.port);
    m.port = m.options.port;
  }
  if (!bound) {
    return value::Error("cannot listen on " + m.options.bind + ":" +
                        std::to_string(m.options.port) +
                        " (is the port in use? --port 0 picks a free one)");
  }
  ConnectionGuard::Limits limits;
  limits.maxIdle = std::chrono::seconds(std::max(1, m.options.requestSeconds));
  // Must exist before the thread starts, because the first request already uses it.
  m.guard = std::make_unique<ConnectionGuard>(m.port, limits);
  m.thread = std::thread([&m] { m.http.listen_after_bind(); });
  return {};
}

void Server::Stop() {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.stopping = true;
  }
  // Streams may sleep for up to 15 seconds, and joining waits for their workers; waking them first
  // lets Stop finish promptly. On a second call the thread is no longer joinable and that step is
  // skipped.
  m.cv.notify_all();
  if (m.thread.joinable()) {
    m.http.stop();
    m.thread.join();
  }
  m.guard.reset();
}

int Server::port() const { return impl_->port; }

void Server::Exclusive(const std::function<void()>& write) {
  // The mutex is not recursive, so write must not call Exclusive again.
  std::unique_lock<std::shared_mutex> lock(impl_->files);
  write();
}

size_t Server::waiting() const { return impl_->waiting.load(); }

void Server::Changed(const std::vector<std::string>& files) {
  bool recovered;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // After a failure, even a build that changed no file has to publish, because open pages still
    // show the errors. With no changes and no earlier failure nothing is sent.
    recovered = !impl_->failure.empty();
    impl_->failure.clear();
  }
  if (!files.empty() || recovered) impl_->Publish(EventData(files, recovered));
}

void Server::Failed(std::vector<std::string> errors) {
  // An empty list would read as a good build, so it gets a general message.
  if (errors.empty()) errors.push_back("the build failed");
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->failure = std::move(errors);
  }
  // Published after failure is set: a page served in between carries the older id and reloads once
  // more instead of missing the news.
  impl_->Publish(EventData({}, true));
}

}  // namespace folio::serve
