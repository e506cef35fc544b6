/*
 * Runs a server on a throwaway site and checks what comes back over real sockets: resolved paths,
 * content types, the injected reload script, change events, error pages and the treatment of
 * stalled clients. The fixture builds the site in a fresh temporary folder, starts the server and
 * keeps its port for the client helpers. Tests that need a state no request can cause call
 * Changed, Failed or Exclusive on the server, then look at the replies. The last two tests call
 * plain functions and need no server.
 */
#include "serve/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "serve/detail/page.h"
#include "tests/serve/http_client.h"

namespace folio::serve {
namespace {

namespace fs = std::filesystem;
using testing::Connect;
using testing::ReadReply;
using testing::Reply;
using testing::Request;
using testing::SendAll;

// The stream is a temporary that ends with its statement, so the file is closed and complete when
// this returns.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "folio-serve-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    root_ = dir_ / "site";
    Write(root_ / "index.html", "<html><body><p>home</p></body></html>");
    // The upper-case end tag serves the reload script test, which expects it to be found whatever
    // its case.
    Write(root_ / "404.html", "<html><body><p>not here</p></BODY></html>");
    Write(root_ / "blog/index.html", "<p>blog</p>");
    Write(root_ / "blog/a/index.html", "<html><body>a</body></html>");
    Write(root_ / "css/site.css", "body{color:red}");
    Write(root_ / "img/x.png", std::string(300000, 'x'));
    Write(root_ / ".folio-manifest", "index.html\n");
    // A folder whose name is literally %2e%2e. A request for /%252e%252e/ reaches it after one
    // decoding; a second would turn the name into two dots.
    Write(root_ / "%2e%2e/literal.txt", "a name, not a step up");
    fs::create_directories(root_ / "empty");
    // The secret lies one step above the site's root, and the link inside the site points at the
    // folder that holds it, so both ways out lead to a real file.
    Write(dir_ / "secret.txt", "secret");
    fs::create_symlink(dir_, root_ / "out");
    // Port 0 lets the system pick a free port, so port() is read after Start. The limits are short
    // because the test of stalled clients waits for them to run out.
    server_ = std::make_unique<Server>(
        ServerOptions{.port = 0, .threads = 8, .timeoutSeconds = 1, .requestSeconds = 2});
    ASSERT_FALSE(server_->Start(root_.string()));
    port_ = server_->port();
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_, root_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

TEST_F(ServerTest, PathsResolveInsideTheSiteOnly) {
  struct Case {
    std::string target;
    int status;
    std::string body;  // a part of it
  } cases[] = {
      {"/", 200, "<p>home</p>"},
      {"/index.html", 200, "<p>home</p>"},
      {"/blog/", 200, "<p>blog</p>"},
      {"/blog/a/", 200, "a"},
      {"/blog//a/./", 200, "a"},
      {"/css/site.css?v=2", 200, "body{color:red}"},
      {"/blog", 301, ""},
      {"/nope/", 404, "not here"},
      {"/empty/", 404, "not here"},  // a folder without index.html is never listed
      {"/../secret.txt", 403, ""},
      {"/blog/../../secret.txt", 403, ""},
      {"/%2e%2e/secret.txt", 403, ""},
      {"/%2E%2E/secret.txt", 403, ""},
      {"/blog/%2e%2e%2f%2e%2e%2fsecret.txt", 403, ""},
      {"/..%5csecret.txt", 403, ""},
      {"/a%00b", 403, ""},
      {"/out/secret.txt", 403, ""},  // a link that leads out of the site
      {"/.folio-manifest", 403, ""},
      {"/%252e%252e/literal.txt", 200, "a name"},  // decoded once only
      {"//etc/passwd", 404, "not here"},
  };
  for (const Case& c : cases) {
    Reply r = Request(port_, "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    // An empty body in the table is found at position 0 of any reply, so for those rows this check
    // always holds.
    EXPECT_NE(r.body.find(c.body), std::string::npos) << c.target << ": " << r.body;
    // Several targets contain this word themselves, so an error page that repeated the requested
    // path would fail here too.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
  }
  EXPECT_EQ(Request(port_, "GET", "/blog?x=1").header("Location"), "/blog/?x=1");
  // A browser would read a Location of //blog/ as a host named blog, so the doubled slash must not
  // survive in the redirect.
  EXPECT_EQ(Request(port_, "GET", "//blog").header("Location"), "/blog/");
}

TEST_F(ServerTest, ContentTypesAndTheReloadScript) {
  Reply html = Request(port_, "GET", "/blog/a/");
  EXPECT_EQ(html.header("Content-Type"), "text/html; charset=utf-8");
  size_t tag = html.body.find("<script src=\"/__folio/reload.js\"");
  ASSERT_NE(tag, std::string::npos);
  EXPECT_LT(tag, html.body.find("</body>"));
  EXPECT_NE(html.body.find("data-file=\"/blog/a/index.html\""), std::string::npos);

  Reply missing = Request(port_, "GET", "/gone/");
  // If the script were missing, find would give npos, the largest size_t, and the comparison would
  // fail: presence and order are checked at once.
  EXPECT_LT(missing.body.find("<script"), missing.body.find("</BODY>"));
  EXPECT_NE(missing.body.find("data-file=\"/404.html\""), std::string::npos);

  EXPECT_EQ(Request(port_, "GET", "/css/site.css").header("Content-Type"),
            "text/css; charset=utf-8");
  EXPECT_EQ(Request(port_, "GET", "/css/site.css").body, "body{color:red}");
  Reply png = Request(port_, "GET", "/img/x.png");
  EXPECT_EQ(png.header("Content-Type"), "image/png");
  EXPECT_EQ(png.body.size(), 300000u);
  Reply js = Request(port_, "GET", "/__folio/reload.js");
  EXPECT_NE(js.body.find("EventSource"), std::string::npos);

  std::ifstream in(root_ / "blog/a/index.html");
  std::string onDisk((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(onDisk, "<html><body>a</body></html>");
}

TEST_F(ServerTest, HeadSendsTheLengthWithoutTheBody) {
  // A large binary file, a page that grows by the injected script, and an error page. The file
  // behind /blog/a/ has 27 bytes, but the length announced must be that of the longer body GET
  // returns.
  for (const char* target : {"/img/x.png", "/blog/a/", "/nope"}) {
    Reply get = Request(port_, "GET", target);
    int fd = Connect(port_);
    SendAll(fd,
            std::string("HEAD ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    Reply head = ReadReply(fd, 2000);  // reads to the close: a body would show
    close(fd);
    EXPECT_EQ(head.status, get.status) << target;
    EXPECT_EQ(head.header("Content-Length"), std::to_string(get.body.size())) << target;
    EXPECT_EQ(head.body, "") << target;
  }
  EXPECT_EQ(Request(port_, "POST", "/", "Content-Length: 0\r\n").status, 405);
}

TEST_F(ServerTest, SlowAndOversizedRequestsDoNotHoldOthers) {
  // A client that sends half a request and waits, one that sends a header line far over the
  // limit, one that sends headers without end, and one that announces a huge body.
  int slow = Connect(port_);
  ASSERT_TRUE(SendAll(slow, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  int longHeader = Connect(port_);
  SendAll(longHeader,
          "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(100000, 'a') + "\r\n\r\n");
  auto endless = std::async(std::launch::async, [this] {
    int fd = Connect(port_);
    timeval wait{1, 0};  // a server that stops reading leaves a blocked sender otherwise
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    SendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n");
    std::string line = "X-More: " + std::string(1000, 'b') + "\r\n";
    size_t sent = 0;
    for (int i = 0; i < 20000 && SendAll(fd, line); ++i) sent += line.size();
    close(fd);
    return sent;
  });
  int body = Connect(port_);
  // Two bytes follow the announced 100000000000, so a 413 has to come from the Content-Length and
  // not from counting input.
  SendAll(body, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\nxx");

  auto t0 = std::chrono::steady_clock::now();
  Reply ok = Request(port_, "GET", "/blog/a/", "", 2000);
  EXPECT_EQ(ok.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

  // A status of 0 is accepted as well, because closing a socket with unread input can reset the
  // connection and lose the reply.
  Reply refused = ReadReply(longHeader, 3000);
  EXPECT_TRUE(refused.status == 0 || refused.status >= 400) << refused.head;
  Reply big = ReadReply(body, 4000);  // to the close
  EXPECT_TRUE(big.status == 0 || big.status == 413) << big.head;
  Reply stalled = ReadReply(slow, 4000);
  EXPECT_TRUE(stalled.status == 0 || stalled.status == 400) << stalled.head;
  // Each line is 1010 bytes, so all 20000 would make 20,200,000, above the bound of 20,160,000.
  // The check holds only if a send failed before the loop was through.
  EXPECT_LT(endless.get(), size_t{20000} * 1008) << "the server read headers without end";
  close(slow);
  close(longHeader);
  close(body);
}

TEST_F(ServerTest, EventsTellPagesWhatChanged) {
  std::string build = Request(port_, "GET", "/blog/a/").body;
  // 12 is the length of the attribute name, the equals sign and the opening quote, so at points to
  // the build id itself.
  size_t at = build.find("data-build=\"") + 12;
  build = build.substr(at, build.find('"', at) - at);

  int fd = Connect(port_);
  SendAll(fd, "GET /__folio/events?since=" + build + " HTTP/1.1\r\nHost: x\r\n\r\n");
  // The event stream stays open, so it is read for a set time. The headers also show that the
  // server took the request before Changed is called.
  std::string first = testing::ReadFor(fd, 500);
  EXPECT_NE(first.find("Content-Type: text/event-stream"), std::string::npos) << first;
  EXPECT_EQ(first.find("event: reload"), std::string::npos) << "nothing changed yet";

  // The page's file becomes the URL a browser has open, the stylesheet is listed apart, and
  // index.xml appears in neither list.
  server_->Changed({"blog/a/index.html", "css/site.css", "index.xml"});
  std::string events = testing::ReadFor(fd, 500);
  close(fd);
  EXPECT_NE(events.find(R"(data: {"all":false,"pages":["/blog/a/"],"styles":["/css/site.css"]})"),
            std::string::npos)
      << events;

  // A page from before the change, or from another run of the server, reloads at once.
  for (std::string since : {build, std::string("0123456789abcdef-0")}) {
    int late = Connect(port_);
    SendAll(late, "GET /__folio/events?since=" + since + " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string got = testing::ReadFor(late, 500);
    close(late);
    EXPECT_NE(got.find("event: reload"), std::string::npos) << since;
  }
}

TEST_F(ServerTest, AFailedBuildShowsItsErrorsUntilTheNextChange) {
  server_->Failed({"templates/page.html:3:7: unexpected \"<script>\" in command"});
  for (const char* target : {"/blog/a/", "/nowhere/"}) {
    Reply r = Request(port_, "GET", target);
    EXPECT_EQ(r.status, 500) << target;
    EXPECT_NE(r.body.find("templates/page.html:3:7: unexpected &#34;&lt;script&gt;&#34;"),
              std::string::npos)
        << r.body;
    EXPECT_NE(r.body.find("/__folio/reload.js"), std::string::npos);
  }
  EXPECT_EQ(Request(port_, "GET", "/css/site.css").status, 200);  // only pages are replaced
  // An empty list still ends the failed state: the call counts, not a changed file.
  server_->Changed({});
  EXPECT_EQ(Request(port_, "GET", "/blog/a/").status, 200);
}

// A build writes pages over themselves: a request that comes while it runs waits and gets the
// finished page, never the half written so far.
TEST_F(ServerTest, RequestsDuringAWriteWaitForTheWholeFile) {
  const std::string page = "<html><body>" + std::string(100000, 'n') + "</body></html>";
  // Declared outside the callback because the destructor of a future from std::async waits for its
  // task. Inside, it would wait for replies that are held until Exclusive returns.
  std::future<Reply> during, missing;
  server_->Exclusive([&] {
    std::ofstream out(root_ / "blog/a/index.html", std::ios::binary | std::ios::trunc);
    // The flush puts half of the page on disk, so a request let through too early would return a
    // cut page.
    out << page.substr(0, page.size() / 2) << std::flush;
    fs::remove(root_ / "404.html");
    during = std::async(std::launch::async, [&] { return Request(port_, "GET", "/blog/a/"); });
    missing = std::async(std::launch::async, [&] { return Request(port_, "GET", "/gone/"); });
    // Both have arrived and wait; the bound only keeps a broken server from hanging the test.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server_->waiting() < 2 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    EXPECT_EQ(server_->waiting(), 2u);
    out << page.substr(page.size() / 2);
    Write(root_ / "404.html", "<p>new 404</p>");
  });
  Reply r = during.get();
  EXPECT_EQ(r.status, 200);
  // The closing body and html tags take 7 bytes each, and the script is inserted before them. The
  // 100012 bytes in front must arrive unbroken.
  EXPECT_NE(r.body.find(page.substr(0, page.size() - 14)), std::string::npos) << r.body.size();
  Reply m = missing.get();
  EXPECT_EQ(m.status, 404);
  EXPECT_NE(m.body.find("<p>new 404</p>"), std::string::npos) << m.body;
  EXPECT_EQ(server_->waiting(), 0u);
}

TEST(Loopback, Addresses) {
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "[::1]", "localhost"})
    EXPECT_TRUE(IsLoopback(a)) << a;
  for (const char* a : {"0.0.0.0", "::", "192.168.1.4", "10.0.0.1", "example.org", ""})
    EXPECT_FALSE(IsLoopback(a)) << a;
}

TEST(Inject, BeforeTheLastBodyEndOrAtTheEnd) {
  using detail::InjectReload;
  // Of two end tags the last is the insertion point; with none, as in the next check, the script
  // is appended.
  EXPECT_EQ(InjectReload("<body>x</body></body>", "b", "/f"),
            "<body>x</body><script src=\"/__folio/reload.js\" data-build=\"b\" "
            "data-file=\"/f\"></script></body>");
  EXPECT_TRUE(InjectReload("<p>no body", "b", "/").ends_with("</script>"));
  EXPECT_NE(InjectReload("x", "\"><img>", "/").find("data-build=\"&#34;&gt;&lt;img&gt;\""),
            std::string::npos);
}

}  // namespace
}  // namespace folio::serve
