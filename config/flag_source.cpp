/*
 * Wraps a command-line flag behind the registry's FlagSource interface: FromFlag builds an adapter
 * that borrows the flag and forwards each question to it, keeping no copy of its text or state.
 */
#include "config/flag_source.h"

namespace folio::config {

namespace {

class FlagOfSet final : public FlagSource {
 public:
  explicit FlagOfSet(const flags::Flag* flag) : flag_(flag) {}
  bool Changed() const override { return flag_->Changed; }
  std::string ValueString() const override { return flag_->Value->String(); }
  std::string ValueType() const override { return flag_->Value->Type(); }

 private:
  const flags::Flag* flag_;
};

}  // namespace

std::shared_ptr<const FlagSource> FromFlag(const flags::Flag* flag) {
  if (!flag) return nullptr;
  return std::make_shared<FlagOfSet>(flag);
}

}  // namespace folio::config
