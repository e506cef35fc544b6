// The converted arguments of one call. Most calls take one to three arguments: up to six stay on
// the stack, and only the values in use are made and destroyed; longer lists spill to the heap.
#pragma once

#include <memory>
#include <new>
#include <span>
#include <vector>

#include "value/value.h"

namespace folio::engine::detail {

class ArgBuf {
 public:
  explicit ArgBuf(size_t n) : n_(n) {
    if (n > kInline) {
      heap_.resize(n);
    } else {
      std::uninitialized_default_construct_n(inlineData(), n);
    }
  }
  ~ArgBuf() {
    if (n_ <= kInline) std::destroy_n(inlineData(), n_);
  }
  ArgBuf(const ArgBuf&) = delete;
  ArgBuf& operator=(const ArgBuf&) = delete;
  value::Value* data() { return n_ > kInline ? heap_.data() : inlineData(); }
  value::Value& operator[](size_t i) { return data()[i]; }
  std::span<const value::Value> span() { return {data(), n_}; }
  size_t size() const { return n_; }

 private:
  static constexpr size_t kInline = 6;
  value::Value* inlineData() { return std::launder(reinterpret_cast<value::Value*>(inline_)); }
  size_t n_;
  alignas(value::Value) unsigned char inline_[kInline * sizeof(value::Value)];
  std::vector<value::Value> heap_;
};

}  // namespace folio::engine::detail
