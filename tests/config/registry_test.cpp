// The registry: keys, aliases, lookup order, typed reads.
#include "config/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "logging/logging.h"
#include "value/format.h"
#include "value/lit.h"

namespace folio::config {
namespace {

using namespace value::lit;
namespace types = value::types;

TEST(Registry, KeysFoldToLowerCase) {
  auto r = New();
  r->Set("Foo", Int(1));
  EXPECT_TRUE(value::DeepEqual(r->Get("FOO"), Int(1)));
  EXPECT_TRUE(r->IsSet("foo"));
  EXPECT_FALSE(r->IsSet("bar"));
  EXPECT_FALSE(r->Get("bar").valid());
  EXPECT_EQ(r->GetString("bar"), "");
  EXPECT_FALSE(r->GetBool("bar"));
}

TEST(Registry, PackageLevelReadsAndDefaults) {
  SetDefault("PygmentsStyle", Str("monokai"));
  SetDefault("PygmentsUseClasses", Bool(true));
  EXPECT_EQ(GetString("pygmentsstyle"), "monokai");
  EXPECT_TRUE(GetBool("PYGMENTSUSECLASSES"));
  Set("pygmentsStyle", Str("tango"));
  EXPECT_EQ(GetString("PygmentsStyle"), "tango");
}

}  // namespace
}  // namespace folio::config
