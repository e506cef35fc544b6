// The executor's general member path (receivers other than data maps), with the executor's
// messages for each outcome of the member lookup.
#include <gtest/gtest.h>

#include "engine/template.h"
#include "value/bind.h"
#include "value/lit.h"

namespace folio::engine {
namespace {

using namespace value::lit;
using value::Value;
namespace types = value::types;

struct Post {
  std::string Title;
  std::string draft;
  std::string Ref() const { return "ref:" + Title; }
};

const value::Type* postType() {
  static const value::Type* t = value::Record<Post>("member.Post")
                                    .field("Title", &Post::Title)
                                    .field("draft", &Post::draft)
                                    .pointerMethod("Ref", &Post::Ref)
                                    .build();
  return t;
}

TEST(EngineMember, GeneralPathOutcomes) {
  postType();
  const value::Type* key = value::NamedType("member.Key", value::Kind::String);
  Value namedKeys = Map(key, types::Any(), {{Value::MakeString(key, "k"), Int(4)}});
  Post p{"x", ""};
  // `want` is the output or, prefixed with '!', the error after the action's position.
  struct {
    const char* tmpl;
    Value data;
    const char* want;
  } cases[] = {
      {"{{.Title}} {{.Ref}}", RecRef(p), "x ref:x"},
      {"{{range .}}{{.Title}}{{end}}", Anys({RecRef(p)}), "x"},
      {"{{.k}}", namedKeys, "4"},
      {"{{.Title 1}}", Rec(p), "!Title has arguments but cannot be invoked as function"},
      {"{{.k 1}}", namedKeys, "!k is not a method but has arguments"},
      {"{{.draft}}", RecRef(p), "!draft is an unexported field of struct type *member.Post"},
      {"{{.Nope}}", NilRef(postType()), "!can't evaluate field Nope in type *member.Post"},
      {"{{.Title}}", NilRef(postType()), "!nil pointer evaluating *member.Post.Title"},
      {"{{.k}}", Map(types::Int(), types::String(), {}),
       "!can't evaluate field k in type map[int]string"},
      {"{{.k}}", Ints({1}), "!can't evaluate field k in type []int"},
      // A nil of the empty interface made directly holds nothing, as an empty slot does.
      {"{{.a.k}}", StrMap(types::Any(), {{"a", Value::NilOf(types::Any())}}), "<no value>"},
      {"{{.k}}", Value::NilOf(types::Any()), "<no value>"},
  };
  for (const auto& c : cases) {
    Set set(Mode::Text, nullptr);
    ASSERT_TRUE(set.Parse("t", c.tmpl).ok()) << c.tmpl;
    std::string out;
    value::Error err = set.Execute(out, "t", c.data);
    if (c.want[0] == '!') {
      ASSERT_FALSE(err.ok()) << c.tmpl;
      std::string msg = err.message();
      EXPECT_EQ(msg.substr(msg.find(">: ") + 3), c.want + 1) << c.tmpl;
    } else {
      EXPECT_TRUE(err.ok()) << c.tmpl << ": " << err.message();
      EXPECT_EQ(out, c.want) << c.tmpl;
    }
  }
}

}  // namespace
}  // namespace folio::engine
