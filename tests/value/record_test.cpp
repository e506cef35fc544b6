// Registering C++ records: a member whose C++ type cannot become a value is reported with the
// record, the member and the C++ type, at registration.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "value/bind.h"

namespace folio::value {
namespace {

struct Unregistered {
  int x = 0;
};
struct HasUnregisteredField {
  std::string Name;
  // The field that registration must refuse: its C++ type has no record registered in this test.
  Unregistered Inner;
};
struct HasUnregisteredList {
  std::vector<Unregistered> Items;
};
struct HasUnregisteredParam {
  std::string Use(Unregistered) const { return ""; }
};

// Runs reg and returns the text of the std::logic_error it throws. An exception of another type
// passes through and fails the test. When nothing is thrown the result is "no error", which holds
// none of the expected parts, so a registration that wrongly succeeds fails the caller's searches.
std::string registrationError(const std::function<void()>& reg) {
  try {
    reg();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(Record, UnsupportedMemberTypesAreNamedWithTheMember) {
  struct Case {
    std::function<void()> reg;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {[] {
         // Name has a supported type and comes first, so the message has to name the second field
         // to pass.
         Record<HasUnregisteredField>("t.Field")
             .field("Name", &HasUnregisteredField::Name)
             .field("Inner", &HasUnregisteredField::Inner)
             .build();
       },
       {"Record t.Field", "field Inner", "Unregistered", "before registration"}},
      {[] {
         Record<HasUnregisteredList>("t.List").field("Items", &HasUnregisteredList::Items).build();
       },
       {"Record t.List", "field Items", "std::vector<", "Unregistered"}},
      {[] {
         Record<HasUnregisteredParam>("t.Param").method("Use", &HasUnregisteredParam::Use).build();
       },
       {"Record t.Param", "method Use", "Unregistered"}},
  };
  for (const Case& c : cases) {
    std::string err = registrationError(c.reg);
    for (const std::string& part : c.said) EXPECT_NE(err.find(part), std::string::npos) << err;
  }
}

TEST(Record, ValueOfAnUnregisteredTypeNamesIt) {
  // No record or member is involved here, so the message is only expected to name the type.
  std::string err = registrationError([] { ValueOf(Unregistered{}); });
  EXPECT_NE(err.find("before registration: "), std::string::npos) << err;
  EXPECT_NE(err.find("Unregistered"), std::string::npos) << err;
}

}  // namespace
}  // namespace folio::value
