// Remote key/value stores as a registry source: a real etcd, started by the test on a free
// loopback port, and a stand-in for Consul's KV endpoint (no Consul server is packaged here, so
// the test serves GET /v1/kv/<path>?raw itself, exactly as Consul answers it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "config/detail/remote_client.h"
#include "config/registry.h"
#include "logging/logging.h"
#include "tests/config/remote_fixture.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::config {
namespace {

using namespace value::lit;
using folio::testing::ConsulStandIn;
using folio::testing::EtcdServer;
using folio::testing::SilentServer;
using folio::testing::TempDir;
using folio::testing::TestKeys;

// Both arguments are evaluated again to print them when the check fails, so they should have no
// side effects.
#define EXPECT_VALUE(got, want)            \
  EXPECT_TRUE(value::DeepEqual(got, want)) \
      << value::GoSyntax(got) << " != " << value::GoSyntax(want)

const char kNoFiles[] = "Remote Configurations Error: No Files Found";

// FreePort has closed its listener by the time it returns, so a connection here is refused at once
// instead of waiting for a timeout.
std::string closedEndpoint() { return "127.0.0.1:" + std::to_string(folio::testing::FreePort()); }

// Keys such as "doc" or "empty" have no extension to tell the format by, so the type is set
// explicitly.
std::unique_ptr<Registry> jsonRegistry() {
  auto r = New();
  r->SetConfigType("json");
  return r;
}

// One etcd for the tests of a suite.
class RemoteEtcd : public ::testing::Test {
 protected:
  // Tests in a suite share this server and what they store in it stays, so each uses keys of its
  // own; "missing" and "absent" must never be stored.
  static void SetUpTestSuite() { etcd = new EtcdServer(); }
  static void TearDownTestSuite() {
    delete etcd;
    etcd = nullptr;
  }
  // A fatal failure in SetUp keeps googletest from running the test body, so no test works with an
  // etcd that did not start.
  void SetUp() override { ASSERT_TRUE(etcd->ok()) << etcd->error(); }
  static EtcdServer* etcd;
};
EtcdServer* RemoteEtcd::etcd = nullptr;

TEST_F(RemoteEtcd, DocumentFillsTheStoreAboveDefaults) {
  ASSERT_TRUE(etcd->Put("config/site.json", R"({"Title": "Remote", "Port": 8080,
                                               "Params": {"Author": "me"}})"));
  auto r = jsonRegistry();
  // "title" is in both places and must come from the document, while "lang" exists only as a
  // default and must still show through.
  r->SetDefault("title", Str("default"));
  r->SetDefault("lang", Str("en"));
  // An Error is true when it holds a failure, so ASSERT_FALSE asks for success here and in the
  // tests below.
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "config/site.json"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  // Lookup ignores case: the document says "Title", the test asks for "TITLE". JSON numbers arrive
  // as floating point, hence Float64 for the port.
  EXPECT_VALUE(r->Get("TITLE"), Str("Remote"));
  EXPECT_VALUE(r->Get("port"), Float64(8080));
  EXPECT_EQ(r->GetString("lang"), "en");
  EXPECT_EQ(r->GetStringMapString("params").mapIndex("Author").asString(), "me");

  // A second read merges: keys the new document lacks stay.
  ASSERT_TRUE(etcd->Put("config/site.json", R"({"title": "Again"})"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_VALUE(r->Get("title"), Str("Again"));
  EXPECT_VALUE(r->Get("port"), Float64(8080));
}

TEST_F(RemoteEtcd, BareHostPortAndYaml) {
  ASSERT_TRUE(etcd->Put("site.yaml", "title: from yaml\nlist: [1, 2]\n"));
  auto r = New();
  r->SetConfigType("yaml");
  std::string bare = etcd->endpoint().substr(std::string("http://").size());
  ASSERT_FALSE(r->AddRemoteProvider("etcd", bare, "site.yaml"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_EQ(r->GetString("title"), "from yaml");
}

TEST_F(RemoteEtcd, FailsOverPastDeadAndSilentProviders) {
  ASSERT_TRUE(etcd->Put("doc", R"({"source": "etcd"})"));
  SilentServer silent;
  // The working provider is added last, so a correct "source" means the read got past a refused
  // connection, a silent server and a missing key.
  auto r = jsonRegistry();
  ASSERT_FALSE(r->AddRemoteProvider("etcd", closedEndpoint(), "doc"));      // refuses connections
  ASSERT_FALSE(r->AddRemoteProvider("consul", silent.endpoint(), "doc"));   // never answers
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "missing"));  // no such key
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "doc"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(r->ReadRemoteConfig());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r->GetString("source"), "etcd");
  // Bounded by the request timeout of the silent one, not by how long it stays silent.
  EXPECT_LT(took, remote::kRequestTimeout + std::chrono::seconds(2));
}

// "No Files Found" is all the error says; DEBUG has the cause for each provider.
TEST_F(RemoteEtcd, NoProviderDelivers) {
  auto r = jsonRegistry();
  // With no provider registered the error is the same as when every registered one fails, which
  // the second read below checks.
  EXPECT_EQ(r->ReadRemoteConfig().message(), kNoFiles);
  // This key exists but has no content, and the log must tell that apart from "absent", which was
  // never stored.
  ASSERT_TRUE(etcd->Put("empty", ""));
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "empty"));
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "absent"));
  // The endpoint is etcd's although the type is consul. That does not matter, as the expected
  // cause is the ".." segment and not anything a server replied.
  ASSERT_FALSE(r->AddRemoteProvider("consul", etcd->endpoint(), "a/../../v1/agent/self"));
  ASSERT_FALSE(r->AddSecureRemoteProvider("etcd", etcd->endpoint(), "empty", "/no/keyring"));
  // Registration accepts this endpoint; the "?" is reported only when the provider is read.
  ASSERT_FALSE(r->AddRemoteProvider("etcd", "http://127.0.0.1:1/?x", "empty"));
  auto capture = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(capture);
  logging::SetStdoutThreshold(logging::LevelDebug);
  EXPECT_EQ(r->ReadRemoteConfig().message(), kNoFiles);
  // Sink and threshold are shared by the whole process, so they are put back before the checks;
  // later tests would otherwise go on logging into this buffer.
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  EXPECT_FALSE(r->IsSet("anything"));
  // The first four expectations share this middle part, and the last has an endpoint of its own. A
  // closing "\n" pins the cause to the end of its line; the keyring message is left open because
  // the reason for the failed open follows it.
  const std::string at = " at \"" + etcd->endpoint() + "\" failed: ";
  EXPECT_THAT(capture->text(),
              ::testing::AllOf(
                  ::testing::HasSubstr("remote provider etcd:empty" + at +
                                       "empty value for "
                                       "\"empty\"\n"),
                  ::testing::HasSubstr("remote provider etcd:absent" + at +
                                       "key not found: "
                                       "\"absent\"\n"),
                  ::testing::HasSubstr("remote provider consul:a/../../v1/agent/self" + at +
                                       "key \"a/../../v1/agent/self\" has a \"..\" segment\n"),
                  ::testing::HasSubstr("remote provider etcd:empty" + at + "open /no/keyring: "),
                  ::testing::HasSubstr("failed: endpoint \"http://127.0.0.1:1/?x\" holds a "
                                       "blank, a control byte, \"?\" or \"#\"\n")));
}

TEST_F(RemoteEtcd, EncryptedValues) {
  // The second key exists to produce a message that the first keyring cannot open.
  TestKeys keys, otherKeys;
  ASSERT_TRUE(keys.ok()) << keys.error();
  ASSERT_TRUE(otherKeys.ok()) << otherKeys.error();
  const std::string armored = keys.Encrypt(R"({"secret": "armored"})", true);
  const std::string binary = keys.Encrypt(R"({"secret": "binary"})", false);
  const std::string foreign = otherKeys.Encrypt(R"({"secret": "foreign"})", true);
  // Encrypt returns an empty string when rnp fails, so these checks stop the test here instead of
  // letting it fail later with a less clear message.
  ASSERT_THAT(armored, ::testing::StartsWith("-----BEGIN PGP MESSAGE-----"));
  ASSERT_FALSE(binary.empty());
  ASSERT_TRUE(etcd->Put("secure/armored", armored));
  ASSERT_TRUE(etcd->Put("secure/binary", binary));
  ASSERT_TRUE(etcd->Put("secure/foreign", foreign));
  ASSERT_TRUE(etcd->Put("secure/plain", R"({"secret": "plain"})"));
  TempDir dir;
  const std::string garbage = dir.file("garbage.gpg", "not a keyring");

  struct Case {
    std::string path, keyring;
    const char* want;  // null: the provider fails
  };
  const Case cases[] = {
      {"secure/armored", keys.secretKeyring(), "armored"},
      {"secure/binary", keys.secretKeyring(), "binary"},
      {"secure/foreign", keys.secretKeyring(), nullptr},  // encrypted to another key
      {"secure/plain", keys.secretKeyring(), nullptr},    // not encrypted at all
      {"secure/armored", dir.path() + "/missing.gpg", nullptr},
      {"secure/armored", garbage, nullptr},
      {"secure/armored", keys.publicKeyring(), nullptr},  // no secret key in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with " + c.keyring);
    // Reads merge into a registry, so each case gets a new one; a "secret" left by an earlier case
    // could otherwise hide a failure.
    auto r = jsonRegistry();
    ASSERT_FALSE(r->AddSecureRemoteProvider("etcd", etcd->endpoint(), c.path, c.keyring));
    Error err = r->ReadRemoteConfig();
    if (c.want) {
      EXPECT_FALSE(err);
      EXPECT_EQ(r->GetString("secret"), c.want);
    } else {
      // When the read succeeds against expectation, the empty string is compared with kNoFiles, so
      // the case fails with a readable difference.
      EXPECT_EQ(err ? err.message() : "", kNoFiles);
    }
  }

  // A secure provider whose keyring is missing is skipped like an unreachable one.
  auto r = jsonRegistry();
  ASSERT_FALSE(r->AddSecureRemoteProvider("etcd", etcd->endpoint(), "secure/armored",
                                          dir.path() + "/missing.gpg"));
  // The same plain value that failed above through a secure provider is accepted here, because
  // this provider has no keyring and nothing is decrypted.
  ASSERT_FALSE(r->AddRemoteProvider("etcd", etcd->endpoint(), "secure/plain"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_EQ(r->GetString("secret"), "plain");
}

using RemoteEtcdDeathTest = RemoteEtcd;

// The alias forms a suite of its own, so SetUpTestSuite starts another etcd for it. Googletest
// runs suites whose names end in DeathTest ahead of the others.
TEST_F(RemoteEtcdDeathTest, DocumentThatDoesNotParseEndsWithStatus1) {
  ASSERT_TRUE(etcd->Put("broken.json", "{\"title\": "));
  // The block runs in a child process that must exit by itself, and the pattern is matched against
  // that child's stderr, so the log is sent there inside the block. The document is ten bytes long
  // and breaks off where a value is due, hence the position 1:11, just past its end.
  EXPECT_EXIT(
      {
        logging::SetOutHandle(std::make_shared<logging::FileSink>(stderr));
        auto r = jsonRegistry();
        (void)r->AddRemoteProvider("etcd", etcd->endpoint(), "broken.json");
        (void)r->ReadRemoteConfig();
      },
      ::testing::ExitedWithCode(1),
      ::testing::ContainsRegex("ERROR: [0-9/]+ Error parsing config: etcd:broken.json:1:11: "));
  // A key that could pass for a location or another line is quoted.
  ASSERT_TRUE(etcd->Put("odd:1\nkey", "{\"title\": "));
  // Four backslashes in the source are two in the pattern and match one in the output: the log
  // must show a backslash and an "n", not a real line break. The quotes keep the "1" of the key
  // apart from the position 1:11.
  EXPECT_EXIT(
      {
        logging::SetOutHandle(std::make_shared<logging::FileSink>(stderr));
        auto r = jsonRegistry();
        (void)r->AddRemoteProvider("etcd", etcd->endpoint(), "odd:1\nkey");
        (void)r->ReadRemoteConfig();
      },
      ::testing::ExitedWithCode(1),
      ::testing::ContainsRegex("Error parsing config: etcd:\"odd:1\\\\nkey\":1:11: "));
}

TEST_F(RemoteEtcdDeathTest, DecryptedDocumentThatDoesNotParseIsNotQuoted) {
  TestKeys keys;
  ASSERT_TRUE(keys.ok()) << keys.error();
  // The stray "x" comes right after the token, so an error message that quoted the text around the
  // fault would reveal it. The expected message names the key and speaks of "the decrypted
  // document", with no line or column after the key.
  ASSERT_TRUE(etcd->Put("broken.gpg", keys.Encrypt("{\"token\": \"s3cret\" x}", true)));
  EXPECT_EXIT(
      {
        logging::SetOutHandle(std::make_shared<logging::FileSink>(stderr));
        auto r = jsonRegistry();
        (void)r->AddSecureRemoteProvider("etcd", etcd->endpoint(), "broken.gpg",
                                         keys.secretKeyring());
        (void)r->ReadRemoteConfig();
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(::testing::ContainsRegex("ERROR: [0-9/]+ Error parsing config: "
                                                "etcd:broken.gpg: the decrypted document"),
                       ::testing::Not(::testing::HasSubstr("s3cret"))));
}

TEST(RemoteConsul, DecryptedValuesAreNotTraced) {
  TestKeys keys;
  ASSERT_TRUE(keys.ok()) << keys.error();
  ConsulStandIn consul;
  // The plain value is the control: its appearance in the log proves that tracing was on and
  // captured, without which the absence of the token would mean nothing.
  consul.Put("plain.json", R"({"open": "visible"})");
  consul.Put("secret.json", keys.Encrypt(R"({"token": "s3cret"})", true));
  auto capture = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(capture);
  logging::SetStdoutThreshold(logging::LevelTrace);
  auto plain = jsonRegistry();
  ASSERT_FALSE(plain->AddRemoteProvider("consul", consul.endpoint(), "plain.json"));
  ASSERT_FALSE(plain->ReadRemoteConfig());
  EXPECT_EQ(plain->GetString("open"), "visible");
  auto secure = jsonRegistry();
  ASSERT_FALSE(secure->AddSecureRemoteProvider("consul", consul.endpoint(), "secret.json",
                                               keys.secretKeyring()));
  ASSERT_FALSE(secure->ReadRemoteConfig());
  // The value itself is intact in the registry; only its trace line is replaced by a "(decrypted"
  // note.
  EXPECT_EQ(secure->GetString("token"), "s3cret");
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  EXPECT_THAT(capture->text(), ::testing::HasSubstr("open found in key/value store: visible"));
  EXPECT_THAT(capture->text(), ::testing::HasSubstr("token found in key/value store: (decrypted"));
  EXPECT_THAT(capture->text(), ::testing::Not(::testing::HasSubstr("s3cret")));
}

TEST(RemoteConsul, ReadsThroughTheKVEndpoint) {
  ConsulStandIn consul;
  consul.Put("site/config.json", R"({"title": "consul"})");
  consul.Put("with%20space/x.json", R"({"title": "escaped"})");
  auto r = jsonRegistry();
  ASSERT_FALSE(r->AddRemoteProvider("consul", consul.endpoint(), "site/config.json"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_EQ(r->GetString("title"), "consul");
  EXPECT_THAT(consul.Requests(),
              ::testing::ElementsAre("GET /v1/kv/site/config.json?raw HTTP/1.1"));

  auto spaced = jsonRegistry();
  // The scheme and the trailing slash must make no difference to the address that is requested.
  ASSERT_FALSE(spaced->AddRemoteProvider("consul", "http://" + consul.endpoint() + "/",
                                         "with space/x.json"));
  ASSERT_FALSE(spaced->ReadRemoteConfig());
  EXPECT_EQ(spaced->GetString("title"), "escaped");
}

TEST(RemoteConsul, HttpErrorsAndEmptyBodiesFailTheProvider) {
  ConsulStandIn consul;
  consul.Fail("e500", 500);
  consul.Put("empty", "");
  consul.Put("good", R"({"title": "good"})");
  auto r = jsonRegistry();
  // Three ways to deliver nothing: an error status, a 200 with an empty body, and the 404 given
  // for a path not in the table.
  for (const char* path : {"e500", "empty", "absent"}) {
    ASSERT_FALSE(r->AddRemoteProvider("consul", consul.endpoint(), path));
  }
  EXPECT_EQ(r->ReadRemoteConfig().message(), kNoFiles);
  ASSERT_FALSE(r->AddRemoteProvider("consul", consul.endpoint(), "good"));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_EQ(r->GetString("title"), "good");
  // Three requests in the first read and four in the second. Providers that failed are asked again
  // on the next read, and before the good one added after them.
  EXPECT_EQ(consul.Requests().size(), 7u);
}

TEST(RemoteConsul, EncryptedValue) {
  TestKeys keys;
  ASSERT_TRUE(keys.ok()) << keys.error();
  ConsulStandIn consul;
  // Binary rather than armored, so the bytes must pass unchanged through the HTTP reply as well as
  // the decryption.
  consul.Put("secret.json", keys.Encrypt(R"({"token": "s3cret"})", false));
  auto r = jsonRegistry();
  ASSERT_FALSE(
      r->AddSecureRemoteProvider("consul", consul.endpoint(), "secret.json", keys.secretKeyring()));
  ASSERT_FALSE(r->ReadRemoteConfig());
  EXPECT_EQ(r->GetString("token"), "s3cret");
}

// etcd's client against a server that answers with something other than etcd's reply.
TEST(RemoteEtcdReplies, WrongShapesFailTheProvider) {
  const std::string key = remote::Base64Encode("doc");
  // The one acceptable shape: a "kvs" list whose entry has the requested key and a value, both in
  // Base64. Many of the bad replies below change one part of it.
  const std::string good = R"({"kvs":[{"key":")" + key + R"(","value":")" +
                           remote::Base64Encode(R"({"title":"ok"})") + R"("}]})";
  struct Case {
    int status;
    std::string body;
    bool ok;
  };
  // The second row sends the same body as the first, so its status alone must fail it. The entry
  // for "other" is well formed but answers a key that was not asked for.
  const Case cases[] = {
      {200, good, true},
      {500, good, false},
      {404, "", false},
      {200, "", false},
      {200, "not json", false},
      {200, "[]", false},
      {200, R"({"kvs": "x"})", false},
      {200, R"({"kvs": []})", false},
      {200, R"({"header": {}})", false},
      {200, R"({"kvs":[{"key":")" + remote::Base64Encode("other") + R"(","value":"e30="}]})",
       false},
      {200, R"({"kvs":[{"key":")" + key + R"(","value":"@@@@"}]})", false},
      {200, R"({"kvs":[{"key":")" + key + R"(","value":7}]})", false},
      {200, R"({"kvs":[{"key":")" + key + R"("}]})", false},
      {200, std::string(remote::kMaxReplyBytes + 1, ' '), false},  // too long to be taken in
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because the last body is longer than kMaxReplyBytes and would flood the
    // failure output.
    SCOPED_TRACE(c.body.substr(0, 80));
    ConsulStandIn server;
    server.AnswerAll(c.status, c.body);
    auto r = jsonRegistry();
    ASSERT_FALSE(r->AddRemoteProvider("etcd", server.endpoint(), "doc"));
    Error err = r->ReadRemoteConfig();
    EXPECT_EQ(!err, c.ok) << (err ? err.message() : "");
    // One request for every case: a reply of the wrong shape is not asked for a second time.
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(RemoteProviders, Registration) {
  auto r = jsonRegistry();
  EXPECT_EQ(r->AddRemoteProvider("zookeeper", "x:1", "p").message(),
            "Unsupported Remote Provider Type \"zookeeper\"");
  EXPECT_EQ(r->AddRemoteProvider("", "x:1", "p").message(),
            "Unsupported Remote Provider Type \"\"");
  // Type names are matched exactly, so a capital letter makes "Etcd" unsupported. The error comes
  // from registration itself, before anything is contacted.
  EXPECT_EQ(r->AddSecureRemoteProvider("Etcd", "x:1", "p", "k").message(),
            "Unsupported Remote Provider Type \"Etcd\"");
  EXPECT_FALSE(r->AddRemoteProvider("etcd", "", "p"));  // silently not registered
  // The previous call reported no error, so only this read shows that nothing was registered.
  EXPECT_EQ(r->ReadRemoteConfig().message(), kNoFiles);

  // The same record twice is registered once; with a keyring it is another record.
  TestKeys keys;
  ASSERT_TRUE(keys.ok()) << keys.error();
  ConsulStandIn consul;
  ASSERT_FALSE(r->AddRemoteProvider("consul", consul.endpoint(), "absent"));
  ASSERT_FALSE(r->AddRemoteProvider("consul", consul.endpoint(), "absent"));
  ASSERT_FALSE(
      r->AddSecureRemoteProvider("consul", consul.endpoint(), "absent", keys.secretKeyring()));
  EXPECT_EQ(r->ReadRemoteConfig().message(), kNoFiles);
  // Three registrations give two records, and each is requested once; a duplicate that was kept
  // would make this 3.
  EXPECT_EQ(consul.Requests().size(), 2u);
}

TEST(RemoteClient, Base64AndEndpoints) {
  // Lengths zero to six go through each padding case: "f" needs two "=" signs, "fo" one and "foo"
  // none.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\x00\x80"}) {
    auto back = remote::Base64Decode(remote::Base64Encode(s));
    EXPECT_TRUE(back.ok());
    EXPECT_EQ(back.value, s);
  }
  EXPECT_EQ(remote::Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(remote::Base64Decode("Zm9vYg==").value, "foob");
  // Decoding is strict: a length that is no multiple of four, padding before the end, padding
  // alone and blanks are refused. The last two literals join into one string, two complete
  // encodings back to back, which must not pass as one.
  for (const char* bad : {"Zm9", "Zm9v=mFy", "Z===", "Zm9vYg=a", "Zm 9", "====",
                          "Zg=="
                          "Zg=="}) {
    EXPECT_FALSE(remote::Base64Decode(bad).ok()) << bad;
  }
  // A missing scheme becomes http, and any number of slashes at the end is dropped, so a path can
  // be appended with a single one.
  EXPECT_EQ(remote::BaseURL("127.0.0.1:2379").value, "http://127.0.0.1:2379");
  EXPECT_EQ(remote::BaseURL("https://h:1//").value, "https://h:1");
  // Besides a foreign scheme and a missing host, these hold characters that would change the
  // request: "?" and "#" end the path, and a line break could add a header such as "X: y".
  for (const char* bad : {"ftp://h:1", "http://", "h:1/x?y", "h:1#f", "h :1", "h:1\r\nX: y"}) {
    EXPECT_FALSE(remote::BaseURL(bad).ok()) << bad;
  }
}

TEST(RemoteClient, PasswordsInEndpointsAreNeverShown) {
  struct Case {
    const char* endpoint;
    const char* shown;
  };
  // The password runs from the first ":" after the user to the last "@" before the path, so "p@ss"
  // is hidden whole. A user without a password stays as it is, and so does an "@" that comes after
  // the first slash of the path.
  for (const Case& c :
       {Case{"http://u:pw@h:1", "http://u:***@h:1"}, Case{"u:p@ss@h:1/x", "u:***@h:1/x"},
        Case{"https://u@h:1", "https://u@h:1"}, Case{"http://h:1/a@b:c", "http://h:1/a@b:c"},
        Case{"127.0.0.1:2379", "127.0.0.1:2379"}}) {
    EXPECT_EQ(remote::Redacted(c.endpoint), c.shown) << c.endpoint;
  }
  // The scheme is refused here, and the resulting error is text a user or a log may see, so it
  // must not carry the password either.
  auto bad = remote::BaseURL("ftp://u:secret@h:1");
  EXPECT_EQ(bad.err.message().find("secret"), std::string::npos) << bad.err.message();
}

}  // namespace
}  // namespace folio::config
