// Configuration files: search, paths, formats, merging, and the fatal and the returned parse error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/registry.h"
#include "logging/logging.h"
#include "tests/config/access.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::config {
namespace {

namespace fs = std::filesystem;
using namespace value::lit;
using Access = RegistryTestAccess;

// A fresh temporary directory as the working directory, HOME pointing into it.
class Files : public ::testing::Test {
 protected:
  // The working directory and HOME belong to the whole process, so both are saved here and put
  // back in TearDown.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "folio-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Resolves symbolic links in the temporary path, because the tests compare dir_ with absolute
    // paths that the registry derives from the working directory.
    dir_ = fs::canonical(tmpl).string();
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
    const char* home = std::getenv("HOME");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
    // unset HOME is kept as "".
    oldHome_ = home ? home : "";
    setenv("HOME", (dir_ + "/home").c_str(), 1);
  }
  void TearDown() override {
    // Leaves the directory before removing it, so that the process does not stay in a deleted
    // working directory.
    fs::current_path(oldCwd_);
    setenv("HOME", oldHome_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string write(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(p) << text;
    return p.string();
  }
  std::string dir_;
  fs::path oldCwd_;
  std::string oldHome_;
};

TEST_F(Files, FoundInTheWorkingDirectory) {
  write("config.yaml", "Title: Notes\n");
  auto r = New();
  ASSERT_TRUE(r->ReadInConfig().ok());
  EXPECT_EQ(r->ConfigFileUsed(), dir_ + "/config.yaml");
  EXPECT_EQ(r->GetString("title"), "Notes");
  EXPECT_EQ(r->GetString("TITLE"), "Notes");
  // InConfig folds the case of its key like every other read.
  for (const char* key : {"title", "Title", "TITLE"}) EXPECT_TRUE(r->InConfig(key)) << key;
  EXPECT_FALSE(r->InConfig("subtitle"));
  r->RegisterAlias("Heading", "title");
  EXPECT_TRUE(r->InConfig("HEADING"));
}

// Three files could match, and the value of n tells which one was read. The added path goes before
// the working directory, and within it JSON goes before TOML, so n is the float64 2 from
// first/config.json.
TEST_F(Files, SearchOrderAndItsDebugLines) {
  write("first/config.toml", "n = 1\n");
  write("first/config.json", "{\"n\": 2}");
  write("config.yaml", "n: 3\n");
  auto r = New();
  r->AddConfigPath("first");
  auto sink = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(sink);
  logging::SetStdoutThreshold(logging::LevelDebug);
  auto err = r->ReadInConfig();
  // Logging is reset before the first ASSERT, since a failing ASSERT returns at once and would
  // leave the global handle on this sink.
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(r->ConfigFileUsed(), dir_ + "/first/config.json");
  EXPECT_TRUE(value::DeepEqual(r->Get("n"), Float64(2)));
  std::string out = sink->take();
  for (std::string want :
       {std::string("INFO: "), std::string(" Attempting to read in config file\n"),
        " Searching for config in  [" + dir_ + "/first]\n",
        " Searching for config in  " + dir_ + "/first\n",
        " Checking for " + dir_ + "/first/config.json\n",
        " Found:  " + dir_ + "/first/config.json\n"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  }
  // The search stops at its first hit, so the TOML file beside it is not even checked.
  EXPECT_EQ(out.find("first/config.toml"), std::string::npos);
}

// Eight calls leave six entries. The second names the same directory as the first once its
// trailing slash is gone, and the empty path adds nothing. An unset variable expands to nothing,
// so "$FOLIO_TEST_UNSET/x" becomes "/x".
TEST_F(Files, ConfigPathsAreAbsoluteAndOnce) {
  setenv("FOLIO_TEST_DATA", "/srv/data", 1);
  unsetenv("FOLIO_TEST_UNSET");
  auto r = New();
  r->AddConfigPath("site");
  r->AddConfigPath(dir_ + "/site/");
  r->AddConfigPath("$HOME/site");
  r->AddConfigPath("$FOLIO_TEST_UNSET/x");
  r->AddConfigPath("$FOLIO_TEST_DATA");
  r->AddConfigPath("$FOLIO_TEST_DATA/a//b/./c/../d");
  r->AddConfigPath("/../up");
  r->AddConfigPath("");
  // Unset before the list is compared: variables are expanded when a path is added, not when it is
  // used.
  unsetenv("FOLIO_TEST_DATA");
  EXPECT_EQ(Access::configPaths(*r),
            (std::vector<std::string>{dir_ + "/site", dir_ + "/home/site", "/x", "/srv/data",
                                      "/srv/data/a/b/d", "/up"}));
}

TEST_F(Files, ExplicitFileAndType) {
  write("settings.conf", "title: from yaml\n");
  write("settings.ini", "title = x\n");
  auto r = New();
  // The extension "conf" names no format; the explicit type decides how the file is read.
  r->SetConfigFile("settings.conf");
  r->SetConfigType("yaml");
  ASSERT_TRUE(r->ReadInConfig().ok());
  EXPECT_EQ(r->GetString("title"), "from yaml");

  auto ini = New();
  // Without an explicit type the extension is taken as the type, here "ini".
  ini->SetConfigFile("settings.ini");
  EXPECT_EQ(ini->ReadInConfig().message(), "Unsupported Config Type \"ini\"");

  auto none = New();  // nothing found, no type: the empty type is the error
  EXPECT_EQ(none->ReadInConfig().message(), "Unsupported Config Type \"\"");
  EXPECT_EQ(none->ConfigFileUsed(), "");

  auto typed = New();  // a type but no file: the file system's error
  typed->SetConfigType("json");
  EXPECT_THAT(typed->ReadInConfig().message(), ::testing::StartsWith("open : "));
  auto missing = New();
  missing->SetConfigFile(dir_ + "/nope.json");
  EXPECT_EQ(missing->ReadInConfig().message(),
            "open " + dir_ + "/nope.json: No such file or directory");
}

// The same number 3 arrives as float64 from JSON, int64 from TOML and int from YAML. The raw type
// is read from the config map, because Get may convert it.
TEST_F(Files, EachReaderDeliversItsTypes) {
  write("c.json", R"({"Title": "T", "n": 3, "nested": {"Key": 1}})");
  write("c.toml", "n = 3\nwhen = 2015-03-01T10:20:30Z\n[nested]\nKey = 1\n");
  write("c.yaml", "n: 3\nr: 2.5\nnothing: ~\nnested:\n  Key: 1\n  5: five\n");
  auto json = New();
  json->SetConfigFile("c.json");
  ASSERT_TRUE(json->ReadInConfig().ok());
  EXPECT_EQ(value::Sprintf("%T", Access::config(*json)["n"]), "float64");
  EXPECT_EQ(value::Sprintf("%T", json->Get("n")), "float64");
  EXPECT_EQ(value::Sprintf("%v", json->Get("nested")), "map[Key:1]");  // nested keys keep case

  auto toml = New();
  toml->SetConfigFile("c.toml");
  ASSERT_TRUE(toml->ReadInConfig().ok());
  EXPECT_EQ(value::Sprintf("%T", Access::config(*toml)["n"]), "int64");
  // Get has turned the stored int64 into int.
  EXPECT_TRUE(value::DeepEqual(toml->Get("n"), Int(3)));
  EXPECT_EQ(toml->GetTime("when").String(), "2015-03-01 10:20:30 +0000 UTC");

  auto yaml = New();
  yaml->SetConfigFile("c.yaml");
  ASSERT_TRUE(yaml->ReadInConfig().ok());
  EXPECT_EQ(value::Sprintf("%T", Access::config(*yaml)["n"]), "int");
  EXPECT_EQ(value::Sprintf("%T", yaml->Get("nested")), "map[interface {}]interface {}");
  EXPECT_EQ(value::Sprintf("%v", yaml->GetStringMap("nested")), "map[5:five Key:1]");
  // A YAML null leaves the key in the config map without a value, so IsSet and InConfig give
  // different answers for it.
  EXPECT_FALSE(yaml->IsSet("nothing"));
  EXPECT_TRUE(yaml->InConfig("Nothing"));  // present, though its value is absent
}

// Reading a second file replaces the keys it holds and leaves the others, so "a" survives from the
// JSON file while "both" comes from the TOML one.
TEST_F(Files, ASecondFileMergesIntoTheFirst) {
  write("a.json", R"({"a": "first", "both": "first"})");
  write("b.toml", "both = \"second\"\n");
  auto r = New();
  r->SetConfigFile("a.json");
  ASSERT_TRUE(r->ReadInConfig().ok());
  r->SetConfigFile("b.toml");
  ASSERT_TRUE(r->ReadInConfig().ok());
  EXPECT_EQ(r->GetString("a"), "first");
  EXPECT_EQ(r->GetString("both"), "second");
}

// What a registry logs at WARN and above while `f` runs.
template <class F> std::string warnings(F f) {
  auto capture = std::make_shared<logging::BufferSink>();
  logging::SetOutHandle(capture);
  logging::SetStdoutThreshold(logging::LevelWarn);
  f();
  // Restores the state the other tests expect. The local pointer keeps the sink alive after the
  // logger lets go of it, so its text can still be read.
  logging::SetStdoutThreshold(logging::LevelError);
  logging::SetOutHandle(nullptr);
  return capture->text();
}

// What cannot be read as a configuration file is an error naming it: a folder, a file beyond the
// bound, an endless device (read up to the bound only), a name with a NUL byte.
TEST_F(Files, InputsThatAreRefused) {
  // Writing a file below it makes "folder.json" a directory with a configuration file's extension.
  write("folder.json/x", "");
  write("big.json", "{\"a\": \"" + std::string(2000, 'x') + "\"}");
  // This file has no end, so the test finishes only if reading stops at the bound.
  fs::create_symlink("/dev/zero", dir_ + "/zero.json");
  // The name with the NUL is built with its length, 12 = 6 + 1 + 5, since a plain literal would
  // end at "a.json". The messages give the bound in the unit that suits it: 1000 bytes, but 1 MiB
  // for 1 << 20.
  const struct {
    std::string file;
    size_t maxBytes;
    std::string error;
  } cases[] = {
      {"folder.json", 1000, "read folder.json: Is a directory"},
      {"big.json", 1000,
       "read big.json: larger than 1000 bytes, the limit for a configuration file"},
      {"zero.json", size_t{1} << 20,
       "read zero.json: larger than 1 MiB, the limit for a configuration file"},
      {std::string("a.json\0.toml", 12), 1000, "open \"a.json\\x00.toml\": Invalid argument"},
  };
  for (const auto& c : cases) {
    auto r = New();
    r->SetMaxConfigBytes(c.maxBytes);
    r->SetConfigFile(c.file);
    EXPECT_EQ(r->ReadInConfig().message(), c.error);
  }
  auto fits = New();
  // The file is 2009 bytes long: 7 before the run of x, 2000 in it and 2 after. A bound of 2010
  // therefore lets it through.
  fits->SetMaxConfigBytes(2010);
  fits->SetConfigFile("big.json");
  EXPECT_TRUE(fits->ReadInConfig().ok());
}

// Of a YAML stream the first document is read, with a WARN line at the start of the second.
TEST_F(Files, SecondYamlDocumentIsIgnoredWithAWarning) {
  std::string path = write("two.yaml", "title: one\n---\ntitle: two\nextra: 1\n");
  auto r = New();
  r->SetConfigFile(path);
  std::string logged = warnings([&] { EXPECT_TRUE(r->ReadInConfig().ok()); });
  EXPECT_EQ(r->GetString("title"), "one");
  EXPECT_FALSE(r->IsSet("extra"));
  // MatchesRegex must match the whole text, so this also checks that nothing else was logged.
  // Position 2:1 is the "---" line.
  EXPECT_THAT(logged, ::testing::MatchesRegex(
                          "WARN: [0-9/]+ " + path +
                          ":2:1: a second document begins here; only the first is read\n"));
}

// A configuration name is a base name and search paths hold no NUL byte: others are refused with
// a WARN line, and the search stays in its directories.
TEST_F(Files, NamesThatWouldLeaveTheSearchPath) {
  // Lies directly above "sub", where the name "../secret" would lead from that search path.
  write("secret.json", R"({"leaked": true})");
  write("sub/config.json", R"({"title": "sub"})");
  auto r = New();
  std::string logged = warnings([&] {
    for (const char* name : {"../secret", "/etc/passwd", "..", "a\0b"}) {
      // "a\0b" is the one name that starts with 'a'; it is passed with its length of 3 because
      // strlen would stop at the NUL.
      r->SetConfigName(std::string_view(name, name[0] == 'a' ? 3 : std::strlen(name)));
    }
    r->AddConfigPath(std::string_view("sub\0/..", 7));
  });
  // One line for each of the four names and one for the search path.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 5) << logged;
  EXPECT_THAT(logged, ::testing::HasSubstr("refusing the configuration name \"../secret\""));
  EXPECT_THAT(logged, ::testing::HasSubstr("refusing the search path \"sub\\x00/..\""));
  r->AddConfigPath("sub");
  // The refused names have left the default name in force, so the search finds sub/config.json.
  ASSERT_TRUE(r->ReadInConfig().ok());
  EXPECT_EQ(r->GetString("title"), "sub");
  EXPECT_FALSE(r->IsSet("leaked"));
}

// Death tests match what the child process writes to stderr, so the log is sent there.
class StderrSink : public logging::Sink {
 public:
  bool write(std::string_view b) override {
    return fwrite(b.data(), 1, b.size(), stderr) == b.size();
  }
};

TEST_F(Files, AFileThatDoesNotParseEndsTheProcess) {
  const struct {
    const char* name;
    const char* text;
    const char* where;
  } cases[] = {{"bad.json", "{\"a\": 1,\n  \"b\" 2}", "bad.json:2:7: "},
               {"bad.toml", "a = 1\nb = = 2\n", "bad.toml:2:"},
               {"bad.yaml", "a: [1\nb: 2\n", "bad.yaml:"}};
  for (const auto& c : cases) {
    std::string path = write(c.name, c.text);
    auto r = New();
    r->SetConfigFile(path);
    // The statement runs in a child process, so its exit and its change of log handle do not reach
    // this one.
    EXPECT_EXIT(
        {
          logging::SetOutHandle(std::make_shared<StderrSink>());
          (void)r->ReadInConfig();  // exits
        },
        ::testing::ExitedWithCode(1),
        "^ERROR: [0-9/]+ Error parsing config: " + path + ":[0-9]+:[0-9]+: .+\n$")
        << c.name;
    EXPECT_EXIT(
        {
          logging::SetOutHandle(std::make_shared<StderrSink>());
          (void)r->ReadInConfig();  // exits
        },
        ::testing::ExitedWithCode(1), std::string(c.where))
        << c.name;
  }
}

// Each case reads a good file first and then a broken one into the same registry. The TOML and
// YAML cases hold a valid title before the error, so a file merged as it was being parsed would
// show "lost" here.
TEST_F(Files, TryReadInConfigReturnsTheParseErrorAndKeepsWhatWasRead) {
  write("good.toml", "title = \"kept\"\n");
  const struct {
    const char* name;
    const char* text;
    const char* where;  // FILE:LINE:COLUMN after the directory
  } cases[] = {{"bad.json", "{\"a\": 1,\n  \"b\" 2}", "bad.json:2:7: "},
               {"bad.toml", "title = \"lost\"\nb = = 2\n", "bad.toml:2:[0-9]+: "},
               {"bad.yaml", "title: lost\na: [1\nb: 2\n", "bad.yaml:[0-9]+:[0-9]+: "}};
  for (const auto& c : cases) {
    std::string path = write(c.name, c.text);
    auto r = New();
    r->SetConfigFile("good.toml");
    ASSERT_TRUE(r->TryReadInConfig().ok());
    r->SetConfigFile(path);
    Error err = r->TryReadInConfig();
    EXPECT_THAT(err.message(),
                ::testing::MatchesRegex("Error parsing config: " + dir_ + "/" + c.where + ".+"))
        << c.name;
    EXPECT_EQ(r->GetString("title"), "kept") << c.name;
    // Still one key: the "a" that precedes the error in the JSON file has not come through either.
    EXPECT_EQ(r->AllKeys().size(), 1u) << c.name;
  }
  // The other failures are those of ReadInConfig.
  auto missing = New();
  missing->SetConfigFile("missing.toml");
  EXPECT_THAT(missing->TryReadInConfig().message(), ::testing::StartsWith("open missing.toml: "));
  auto ini = New();
  // This file was not written in this test, yet the error is about its type: the type is checked
  // before the file is opened.
  ini->SetConfigFile("settings.ini");
  EXPECT_EQ(ini->TryReadInConfig(), UnsupportedConfigError("ini"));
}

}  // namespace
}  // namespace folio::config
