// "Did you mean" hints for a mistyped name: the nearest of the names that are known.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio::engine {

// Offer every known name with Consider, then read the one that stands out. A name that differs
// only in letter case wins; otherwise the fewest edits (insert, delete, replace, swap of
// neighbours; letter case ignored) within a small budget set by the part between the prefix and
// suffix the two names share: 1 edit when that part is up to 5 bytes long, 2 up to 8, 3 beyond,
// and always fewer edits than either name has bytes. Two names equally near give no hint, nor
// does a name longer than 64 bytes, except by letter case.
class NearestName {
 public:
  explicit NearestName(std::string_view name);
  void Consider(std::string_view known);
  // The nearest name, or empty when none stands out.
  std::string_view best() const { return ambiguous_ ? std::string_view() : best_; }
  // "; did you mean "NAME"?" (the name quoted as in templates), or empty.
  std::string Hint() const;

 private:
  std::string_view name_;
  std::string best_;
  size_t bestDistance_;
  bool ambiguous_ = false;
};

}  // namespace folio::engine
