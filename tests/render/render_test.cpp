// folio-render end to end, and the JSON data it reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "value/format.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kFixtures = FIXTURES;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spill(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Each test gets a scratch folder of its own, which is the working folder of folio-render, so
// tests can write files there and name them relative to it.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "folio-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name, const std::string& text) {
    spill(dir_ / name, text);
    return dir_ / name;
  }

  // Runs folio-render with the arguments (shell words) and `input` on standard input.
  Outcome run(const std::string& args, const std::string& input = "") {
    spill(dir_ / ".in", input);
    std::string cmd =
        "cd '" + dir_.string() + "' && " + FOLIO_RENDER + " " + args + " <.in >.out 2>.err";
    int st = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(dir_ / ".out");
    r.err = slurp(dir_ / ".err");
    return r;
  }

  fs::path dir_;
};

TEST_F(Render, TextTemplateOverJSON) {
  Outcome r = run("--text --data " + kFixtures + "/pages.json " + kFixtures + "/list.tmpl");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1:SECOND 2:THIRD \n");
}

TEST_F(Render, HTMLTemplateWithPartials) {
  Outcome r = run("--data " + kFixtures + "/pages.json --dir " + kFixtures + "/site " + kFixtures +
                  "/page.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<h1>Notes &amp; &lt;Things&gt;</h1>\n<p>Notes &amp; &lt;Things&gt;</p>\n");
}

TEST_F(Render, NamedTemplateOfTheSet) {
  Outcome r = run("--text --data=" + kFixtures + "/pages.json --dir " + kFixtures +
                  "/site -e partials/header.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<h1>Notes & <Things></h1>\n");
}

TEST_F(Render, RepeatTimesTheRenders) {
  // The page is written once; the timing line goes to standard error.
  Outcome r =
      run("--repeat 4 --text --data " + kFixtures + "/pages.json " + kFixtures + "/list.tmpl");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1:SECOND 2:THIRD \n");
  static const std::regex kLine(
      "render: n=4 median_ms=[0-9]+\\.[0-9]+ min_ms=[0-9]+\\.[0-9]+ max_ms=[0-9]+\\.[0-9]+ "
      "load_ms=[0-9]+\\.[0-9]+ parse_ms=[0-9]+\\.[0-9]+\n");
  EXPECT_TRUE(std::regex_match(r.err, kLine)) << r.err;
  for (const char* bad : {"0", "-3", "x", "2x", ""}) {
    EXPECT_EQ(run(std::string("--repeat=") + bad + " " + kFixtures + "/list.tmpl").status, 2)
        << bad;
  }
  EXPECT_EQ(run(kFixtures + "/list.tmpl --repeat").status, 2);
}

TEST_F(Render, ErrorsAndUsage) {
  Outcome parse = run(kFixtures + "/broken.tmpl");
  EXPECT_EQ(parse.status, 1);
  EXPECT_EQ(parse.err, kFixtures +
                           "/broken.tmpl:2:4: function \"nosuch\" not defined\n"
                           " 2 | {{ nosuch .title }}\n"
                           "   |    ^\n");
  // An escaping error names the place where the template ends, once.
  Outcome open = run("-", "<p>\n<a href=\"{{.}}");
  EXPECT_EQ(open.status, 1);
  EXPECT_THAT(open.err, HasSubstr("<stdin>:2:12: ends in a non-text context: {URL"));
  EXPECT_THAT(open.err, Not(HasSubstr("context: ends in")));

  struct Usage {
    const char* args;
    const char* says;
  } usages[] = {
      {"--bogus x", "unknown option --bogus"},
      {"", "no template given"},
      {"--data", "--data needs FILE"},
      {"--text=1 t", "--text takes no value"},
      {"a b", "more than one template file given"},
      {"-e x t", "give either TEMPLATE or -e NAME, not both"},
      {"--data - -", "standard input can hold the template or the data, not both"},
  };
  for (const Usage& u : usages) {
    Outcome r = run(u.args);
    EXPECT_EQ(r.status, 2) << u.args;
    EXPECT_THAT(r.err, HasSubstr("folio-render: " + std::string(u.says) + "\n")) << u.args;
  }
  Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: folio-render"));
  Outcome noData = run("--data nonexistent.json " + kFixtures + "/list.tmpl");
  EXPECT_EQ(noData.status, 1);
  EXPECT_THAT(noData.err, HasSubstr("cannot read nonexistent.json: No such file or directory"));
}

TEST_F(Render, StandardInputForTemplateOrData) {
  Outcome tmpl = run("--text --data " + kFixtures + "/pages.json -", "{{len .pages}}");
  EXPECT_EQ(tmpl.status, 0) << tmpl.err;
  EXPECT_EQ(tmpl.out, "3");
  Outcome data = run("--text --data - " + file("t.tmpl", "{{.a}}").string(), R"({"a": "b"})");
  EXPECT_EQ(data.status, 0) << data.err;
  EXPECT_EQ(data.out, "b");
  // "--" ends the options, so a file may begin with a dash.
  file("-odd.tmpl", "odd");
  EXPECT_EQ(run("--text -- -odd.tmpl").out, "odd");
}

TEST_F(Render, OutputFileIsReplacedOnlyByACompletePage) {
  fs::path page = file("site/index.html", "old page");
  fs::path good = file("good.tmpl", "new {{.}}");
  fs::path bad = file("bad.tmpl", "half {{index . 9}}");
  Outcome ok = run("--text -o site/index.html " + good.string());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(slurp(page), "new <no value>");

  spill(page, "old page");
  Outcome failed = run("--text -o site/index.html " + bad.string());
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.err, HasSubstr("index of untyped nil"));
  EXPECT_EQ(slurp(page), "old page");
  // Nothing is left behind beside the page.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "site"), fs::directory_iterator()), 1);

  Outcome noFolder = run("--text -o missing/index.html " + good.string());
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_THAT(noFolder.err, HasSubstr("cannot write missing/index.html: "));
}

TEST_F(Render, FolderLoadsEveryFileAndRefusesAClash) {
  file("site/partials/feed.xml", "<feed>{{.}}</feed>");
  file("site/page.html", "site page");
  fs::path other = file("other/page.html", "{{partial \"feed.xml\" 1}}");
  fs::path own = dir_ / "site/page.html";

  Outcome clash = run("--text --dir site " + other.string());
  EXPECT_EQ(clash.status, 1);
  EXPECT_THAT(clash.err, HasSubstr("has the name \"page.html\" of site/page.html"));
  EXPECT_EQ(clash.out, "");

  // A template file of the folder itself is that template, not a clash.
  Outcome same = run("--text --dir site " + own.string());
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "site page");

  fs::rename(own, dir_ / "site/index.html");
  Outcome feed = run("--text --dir site " + other.string());
  EXPECT_EQ(feed.status, 0) << feed.err;
  EXPECT_EQ(feed.out, "<feed>1</feed>");
}

// Hidden files and folders and editors' leftovers are not templates: broken ones would fail the
// whole run.
TEST_F(Render, FolderSkipsHiddenFilesAndEditorLeftovers) {
  file("site/page.html", R"({{partial "nav.html"}}|{{partial "a~b.html"}})");
  file("site/partials/nav.html", "nav");
  file("site/partials/a~b.html", "tilde inside");
  for (const char* leftover :
       {"partials/.nav.html.swp", "partials/nav.html~", "partials/nav.html.swo",
        "partials/nav.html.swx", "partials/#nav.html#", "partials/.#nav.html", ".git/config",
        ".hidden/partials/nav.html", "page.html.swp"}) {
    file(std::string("site/") + leftover, "{{ broken");
  }
  Outcome r = run("--text --dir site -e page.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "nav|tilde inside");
  EXPECT_EQ(r.err, "");
  Outcome backup = run("--text --dir site -e partials/nav.html~");
  EXPECT_EQ(backup.status, 1);
  EXPECT_THAT(backup.err, HasSubstr("no template named partials/nav.html~"));
}

TEST_F(Render, FolderWithSymlinks) {
  file("site/real.html", "[{{.}}]");
  fs::create_directories(dir_ / "site/partials");
  fs::create_symlink(dir_ / "site/real.html", dir_ / "site/partials/alias.html");
  fs::create_symlink(dir_ / "site/loop.html", dir_ / "site/loop.html");
  file("site/page.html", R"({{partial "alias.html" "x"}})");
  Outcome r = run("--text --dir site -e page.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[x]");  // the link is found under its own name
  EXPECT_THAT(r.err, HasSubstr("folio-render: skipping site/loop.html: "));
}

TEST_F(Render, FolderThatCannotBeReadFails) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  file("site/page.html", "page");
  fs::create_directories(dir_ / "site/locked");
  fs::permissions(dir_ / "site/locked", fs::perms::none);
  Outcome r = run("--text --dir site -e page.html");
  fs::permissions(dir_ / "site/locked", fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot read folder site/locked"));
}

// A partial that fails leaves the rest of the page standing, but the render fails.
TEST_F(Render, ErrorLinesFailTheRender) {
  file("site/partials/broken.html", "[{{index . 5}}]");
  fs::path missing = file("missing.tmpl", "a{{partial \"nope.html\"}}b");
  fs::path broken = file("broken.tmpl", "a{{partial \"broken.html\" .}}b");
  Outcome m = run("--text --dir site " + missing.string());
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.out, "ab");
  EXPECT_THAT(m.err, HasSubstr("Unable to render [partials/nope.html theme/partials/nope.html] "
                               "(called from missing.tmpl:1:4)\n"
                               " 1 | a{{partial \"nope.html\"}}b\n"
                               "   |    ^\n"));

  Outcome b = run("--text --dir site -o page.txt --data - " + broken.string(), "[1]");
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(slurp(dir_ / "page.txt"), "a[b");
  EXPECT_THAT(b.err, HasSubstr("template: partials/broken.html:1:4: executing "
                               "\"partials/broken.html\" at <index . 5>: error calling index: "
                               "index out of range: 5 in partials/broken.html "
                               "(called from broken.tmpl:1:4)\n"
                               " 1 | [{{index . 5}}]\n"
                               "   |    ^\n"));
}

// Lists and maps read from JSON hold every element in an interface slot; the functions that
// match elements look at what each slot holds. And a few corners of the language over such data.
TEST_F(Render, JSONDataThroughTheFunctions) {
  const std::string data = R"({
    "tags": ["html", "go", "12"],
    "featured": ["go", "rust"],
    "pages": [{"title": "A", "section": "blog", "tags": ["go"]},
              {"title": "B", "section": "docs", "tags": []},
              {"title": "C", "section": "news"}],
    "sections": ["blog", "news"],
    "params": {"color": "red", "size": 2.5, "flag": true},
    "author": null,
    "name": "stra\u00dfe"
  })";
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {R"({{in .tags "html"}} {{in .tags "css"}} {{in .tags 12}})", "true false false"},
      {R"({{intersect .tags .featured}} {{intersect .featured .tags}})", "[go] [go]"},
      {R"({{range where .pages "section" "in" .sections}}{{.title}}{{end}})", "AC"},
      {R"({{range where .pages "section" "not in" .sections}}{{.title}}{{end}})", "B"},
      {R"({{echoParam .params "color"}} {{echoParam .params "size"}} [{{echoParam .params "flag"}}])",
       "red 2.5 []"},
      {R"({{echoParam .tags 1}})", "go"},
      {R"({{9223372036854775808}} {{0x8000000000000000}})",
       "9.223372036854776e+18 9.223372036854776e+18"},
      {R"({{upper .name}} {{title .name}} {{title "ßen"}})", "STRA\u00dfE Stra\u00dfe \u00dfen"},
      {R"([{{.author.name}}] [{{.nobody.name}}])", "[] []"},
  };
  for (const Case& c : cases) {
    file("t.html", c.tmpl);
    Outcome o = run("--data - t.html", data);
    EXPECT_EQ(o.status, 0) << c.tmpl << "\n" << o.err;
    EXPECT_EQ(o.out, c.want) << c.tmpl;
  }
  // where has no set operator "intersect": that is an error, not an empty list.
  file("t.html", R"({{range where .pages "tags" "intersect" .featured}}{{.title}}{{end}})");
  Outcome o = run("--data - t.html", data);
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("error calling where: no such an operator"));
}

// JSON integers are ints, so the functions over integers work on them.
TEST_F(Render, JSONIntegersAreInts) {
  const std::string data = R"({"pages": [{"t": "a", "weight": 3}, {"t": "b", "weight": 12}],
    "weight": 7, "n": 1, "list": ["x", "y"], "updated": 1734854400, "ratio": 2.0,
    "huge": 9223372036854775808})";
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {R"({{range where .pages "weight" ">" 9}}{{.t}}{{end}})", "b"},
      {R"({{eq .weight 7}} {{mod .weight 2}} {{printf "%d" .n}} {{index .list .n}})", "true 1 1 y"},
      {R"({{.updated}} {{.ratio}} {{.huge}})", "1734854400 2 9.223372036854776e+18"},
      {R"({{printf "%T %T %T" .updated .ratio .huge}})", "int float64 float64"},
  };
  for (const Case& c : cases) {
    file("t.html", c.tmpl);
    Outcome o = run("--data - t.html", data);
    EXPECT_EQ(o.status, 0) << c.tmpl << "\n" << o.err;
    EXPECT_EQ(o.out, c.want) << c.tmpl;
  }
}

// Typos render as nothing by default; --strict makes them errors that name them.
TEST_F(Render, StrictRefusesTypos) {
  const std::string data = R"({"site": {"title": "T"}, "pages": [{"title": "b"}, {"title": "a"}]})";
  struct Case {
    const char* tmpl;
    const char* lenient;
    const char* error;
  } cases[] = {
      {"<h1>{{ .site.titel }}</h1>", "<h1></h1>",
       "t.html:1:8: executing \"t.html\" at <.site.titel>: map has no entry for key \"titel\"; did "
       "you mean \"title\"?\n"
       " 1 | <h1>{{ .site.titel }}</h1>\n"
       "   |        ^\n"},
      {R"({{ range sort .pages "titel" }}{{ .title }}{{ end }})", "ba",
       "t.html:1:10: executing \"t.html\" at <sort .pages \"titel\">: error calling sort: sort key "
       "\"titel\" matches no element\n"},
      {R"({{ range sort .pages "title" "dsc" }}{{ .title }}{{ end }})", "ab",
       "error calling sort: sort direction \"dsc\" is neither \"asc\" nor \"desc\"\n"},
  };
  for (const Case& c : cases) {
    file("t.html", c.tmpl);
    Outcome lenient = run("--data - t.html", data);
    EXPECT_EQ(lenient.status, 0) << c.tmpl << "\n" << lenient.err;
    EXPECT_EQ(lenient.out, c.lenient) << c.tmpl;
    Outcome strict = run("--strict --data - t.html", data);
    EXPECT_EQ(strict.status, 1) << c.tmpl;
    EXPECT_THAT(strict.err, HasSubstr(c.error)) << c.tmpl;
  }
  file("t.html", R"({{ .site.title }}{{ range sort .pages "title" "desc" }}{{ .title }}{{ end }})");
  Outcome fine = run("--strict --data - t.html", data);
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "Tba");
}

// Errors name the file, the line and the column (in bytes, from 1) and show the line.
TEST_F(Render, ErrorsShowTheTemplateLine) {
  fs::path t = file("site/partials/t.html", "a\n\t\u00e9{{ .x.y | len }}\n");
  Outcome r = run("--dir site --data - -e partials/t.html", R"({"x": {"y": true}})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "site/partials/t.html:2:14: executing \"partials/t.html\" at <len>: error calling "
            "len: len of type bool\n"
            " 2 | \t\u00e9{{ .x.y | len }}\n"
            "   | \t           ^\n");
  // A long line is shown as a window around the column.
  file("long.tmpl", std::string(300, 'x') + "{{ .a.b }}" + std::string(300, 'y'));
  Outcome l = run("long.tmpl --data -", R"({"a": 1})");
  EXPECT_EQ(l.status, 1);
  EXPECT_THAT(l.err, HasSubstr("long.tmpl:1:304: executing"));
  EXPECT_THAT(l.err, HasSubstr(" 1 | ..." + std::string(57, 'x') + "{{ .a.b }}"));
  EXPECT_THAT(l.err, HasSubstr("y...\n   |    " + std::string(60, ' ') + "^\n"));
}

// The same page from the same data in each format; integers are ints, as number constants are.
TEST_F(Render, DataEachFormatRendersTheSamePage) {
  for (const char* data : {"pages.json", "pages.yaml", "pages.toml"}) {
    Outcome list = run("--text --data " + kFixtures + "/" + data + " " + kFixtures + "/list.tmpl");
    EXPECT_EQ(list.status, 0) << data;
    EXPECT_EQ(list.out, "1:SECOND 2:THIRD \n") << data;
    Outcome page = run("--data " + kFixtures + "/" + data + " --dir " + kFixtures + "/site " +
                       kFixtures + "/page.html");
    EXPECT_EQ(page.out, "<h1>Notes &amp; &lt;Things&gt;</h1>\n<p>Notes &amp; &lt;Things&gt;</p>\n")
        << data;
  }
  Outcome types = run("--text --data " + kFixtures + "/numbers.json " + kFixtures + "/types.tmpl");
  EXPECT_EQ(types.out, "int float64 []interface {}\n");
}

// Large data files are read where they lie when the bytes after them allow it: files that end on
// a page boundary, or just before one, and files that do not parse, all read like any other.
TEST_F(Render, LargeDataFilesOfEverySize) {
  std::string pages = "{\"pages\": [";
  for (int i = 0; i < 50000; ++i) pages += i ? ",{\"t\": \"x\"}" : "{\"t\": \"x\"}";
  pages += "]}";
  file("n.tmpl", "{{ len .pages }}");
  for (size_t size : {size_t{1} << 20, (size_t{1} << 20) + 4096 - 10, (size_t{1} << 20) + 100}) {
    ASSERT_LT(pages.size(), size);
    // Space in front, so that the text ends with the last string, which readers read past.
    std::string text = std::string(size - pages.size(), ' ') + pages;
    file("pages.json", text);
    Outcome r = run("--text --data pages.json n.tmpl");
    EXPECT_EQ(r.status, 0) << size << r.err;
    EXPECT_EQ(r.out, "50000") << size;
    text.back() = ']';  // the object closed as a list
    file("broken.json", text);
    r = run("--text --data broken.json n.tmpl");
    EXPECT_EQ(r.status, 1) << size;
    EXPECT_THAT(r.err, HasSubstr("broken.json:1:" + std::to_string(size) + ": ")) << size;
  }
}

// The pages of a mapped file that the fast reader has gone past are given back; when a value near
// the end sends the document to the event reader, it reads the whole text again from the file.
TEST_F(Render, LargeDataReadAgainByTheEventReader) {
  std::string pages = "{\"pages\": [";
  for (int i = 0; i < 200000; ++i) {
    pages += (i ? ",{\"t\": \"p" : "{\"t\": \"p") + std::to_string(i) + "\"}";
  }
  file("n.tmpl",
       "{{ len .pages }} {{ (index .pages 0).t }} {{ (index .pages 199999).t }} {{ .n }}");
  ASSERT_GT(pages.size(), size_t{3} << 20);
  // An integer too large for the fast reader, then a document that ends wrongly.
  file("late.json", pages + "], \"n\": 123456789012345678901234567890}");
  Outcome r = run("--text --data late.json n.tmpl");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "200000 p0 p199999 1.2345678901234568e+29");
  file("broken.json", pages + "], \"n\": 1]");
  r = run("--text --data broken.json n.tmpl");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("broken.json:1:" + std::to_string(pages.size() + 10) + ": "));
}

// TOML date-times reach templates as points in time: they print, compare and have methods.
TEST_F(Render, DataDatesArePointsInTime) {
  Outcome r = run("--text --data " + kFixtures + "/dates.toml " + kFixtures + "/dates.tmpl");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2015 3 2015-03-01 10:20:30 +0100 +0100 true false\n");
}

TEST_F(Render, DataMalformedFileNamesLineAndColumn) {
  const struct {
    const char* file;
    const char* where;
  } cases[] = {{"broken.json", "/broken.json:2:17: "},
               {"broken.yaml", "/broken.yaml:3:1: "},
               {"broken.toml", "/broken.toml:2:15: "}};
  for (const auto& c : cases) {
    Outcome r = run("--data " + kFixtures + "/" + c.file + " " + kFixtures + "/list.tmpl");
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err.rfind(kFixtures + c.where, 0), 0u) << r.err;
  }
}

// Every input is read up to its bound and no further: a file beyond it, an endless device and a
// pipe that never closes fail at once, naming the file and the bound. Folders are refused.
TEST_F(Render, InputsBeyondTheirBoundOrNotFiles) {
  file("t.tmpl", "{{ .a }}");
  file("big.json", "{\"a\": \"" + std::string(3000, 'x') + "\"}");
  file("site/page.html", "page");
  fs::create_symlink("/dev/zero", dir_ / "zero.json");
  fs::create_symlink("/dev/zero", dir_ / "site/zero.html");
  fs::create_directories(dir_ / "folder.json");
  // `yes` writes until folio-render stops reading; the bound, not an end, stops the read.
  const std::string endless = "yes | " + std::string(FOLIO_RENDER);
  const struct {
    bool piped;           // standard input is the endless pipe, else empty
    std::string command;  // run in the scratch folder
    std::string error;
  } cases[] = {
      {false, "--data big.json --data-limit 2K t.tmpl",
       "cannot read big.json: larger than 2 KiB (the limit set with --data-limit)\n"},
      {false, "--data /dev/zero --data-limit 1M t.tmpl",
       "cannot read /dev/zero: larger than 1 MiB (the limit set with --data-limit)\n"},
      {true, "--data - --data-limit 100K t.tmpl",
       "cannot read <stdin>: larger than 100 KiB (the limit set with --data-limit)\n"},
      {false, "--template-limit 1K /dev/zero",
       "cannot read /dev/zero: larger than 1 KiB (the limit set with --template-limit)\n"},
      {true, "--template-limit 1K -",
       "cannot read <stdin>: larger than 1 KiB (the limit set with --template-limit)\n"},
      {false, "--template-limit 10 big.json",
       "cannot read big.json: larger than 10 bytes (the limit set with --template-limit)\n"},
      {false, "--config zero.json --config-limit 64K t.tmpl",
       "folio-render: read zero.json: larger than 64 KiB, the limit for a configuration file\n"},
      {false, "--config folder.json t.tmpl",
       "folio-render: cannot read folder.json: is a folder\n"},
      {false, "--data folder.json t.tmpl", "cannot read folder.json: is a folder\n"},
  };
  for (const auto& c : cases) {
    spill(dir_ / ".in", "");
    std::string cmd = "cd '" + dir_.string() + "' && " + (c.piped ? endless : FOLIO_RENDER) + " " +
                      c.command + (c.piped ? "" : " <.in") + " >.out 2>.err";
    int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << c.command;
    EXPECT_EQ(slurp(dir_ / ".err"), c.error) << c.command;
  }
  // Only regular files of --dir are read: the device beside the page is passed over.
  Outcome dir = run("--template-limit 1K --dir site -e page.html");
  EXPECT_EQ(dir.status, 0) << dir.err;
  EXPECT_EQ(dir.out, "page");
  Outcome fits = run("--text --data big.json --data-limit 3011 t.tmpl");
  EXPECT_EQ(fits.status, 0) << fits.err;
  for (const char* bad : {"0", "-1", "1T", "2048G", "1.5M", "M", "99999999999999"}) {
    Outcome r = run(std::string("--data-limit ") + bad + " t.tmpl");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_THAT(r.err, HasSubstr("--data-limit needs a size from 1 to 1024G")) << bad;
  }
}

// A data file is one document; a YAML file with a second is refused where that one begins.
TEST_F(Render, DataWithTwoDocuments) {
  file("t.tmpl", "{{ .title }}");
  file("two.yaml", "title: one\n---\ntitle: two\n");
  Outcome r = run("--data two.yaml t.tmpl");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "two.yaml:2:1: a second document begins here; the file may hold one\n");
  file("two.json", "{\"title\": 1}\n{\"title\": 2}");
  EXPECT_THAT(run("--data two.json t.tmpl").err, HasSubstr("two.json:2:1: "));
}

TEST_F(Render, ConfigLoadsOrRefusesTheFile) {
  EXPECT_EQ(run("--config " + kFixtures + "/config.toml " + kFixtures + "/list.tmpl").status, 0);
  Outcome broken = run("--config " + kFixtures + "/broken.toml " + kFixtures + "/list.tmpl");
  EXPECT_EQ(broken.status, 1);
  EXPECT_THAT(broken.err, HasSubstr("ERROR: "));
  EXPECT_THAT(broken.err, HasSubstr("Error parsing config: " + kFixtures + "/broken.toml:2:15: "));
  Outcome unsupported = run("--config " + kFixtures + "/list.tmpl " + kFixtures + "/list.tmpl");
  EXPECT_EQ(unsupported.status, 1);
  EXPECT_THAT(unsupported.err, HasSubstr("Unsupported Config Type \"tmpl\""));
}

}  // namespace
