// Internal: the block an execution writes its own output through. Texts, escaped values and
// numbers are many and short; a bounds check and an inline copy into a fixed block, appended to
// the output string a block at a time, cost far less than a string append each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace folio::engine::detail {

class OutBlock {
 public:
  static constexpr std::size_t kSize = 8192;

  OutBlock() = default;
  OutBlock(const OutBlock&) = delete;
  OutBlock& operator=(const OutBlock&) = delete;

  // Where the bytes go (a template call from a function writes to a string of its own), and the
  // size the string may reach under the output limit.
  void into(std::string* s, std::uint64_t limit) {
    to_ = s;
    limit_ = limit;
    sync();
  }
  // After something else wrote to the string.
  void sync() {
    const std::uint64_t size = to_->size() + pending();
    const std::uint64_t room = size >= limit_ ? 0 : limit_ - size;
    cap_ = cur_ + (room < free() ? static_cast<std::size_t>(room) : free());
  }

  std::size_t pending() const { return static_cast<std::size_t>(cur_ - buf_); }
  std::size_t free() const { return static_cast<std::size_t>(end() - cur_); }

  // Moves what was written to the string. Call before anything else writes to it.
  void flush() {
    drain();
    sync();
  }
  // The same for a caller that writes to the string next and then calls sync().
  void drain() {
    if (cur_ != buf_) {
      to_->append(buf_, pending());
      cur_ = buf_;
    }
  }

  // Room for n bytes at cursor() within the block and the output limit, or null when there is
  // none even after a flush (the value goes the general way, which reports the limit exactly).
  [[gnu::always_inline]] char* reserve(std::size_t n) {
    if (cap_ - cur_ >= static_cast<std::ptrdiff_t>(n)) [[likely]]
      return cur_;
    return reserveSlow(n);
  }
  char* cursor() const { return cur_; }
  // Marks the bytes written from cursor() up to `to`, within what reserve() gave, as written.
  void advance(char* to) { cur_ = to; }

  [[gnu::always_inline]] void put(const char* p, std::size_t n) {
    if (n <= 32 && n <= free()) [[likely]] {
      copyShort(cur_, p, n);
      cur_ += n;
      return;
    }
    putLong(p, n);
  }

 private:
  char* end() { return buf_ + kSize; }
  const char* end() const { return buf_ + kSize; }

  [[gnu::noinline]] char* reserveSlow(std::size_t n) {
    if (n > kSize) return nullptr;
    flush();
    return cap_ - cur_ >= static_cast<std::ptrdiff_t>(n) ? cur_ : nullptr;
  }
  [[gnu::noinline]] void putLong(const char* p, std::size_t n) {
    if (n > free()) flush();
    if (n > kSize) {
      to_->append(p, n);
      return;
    }
    std::memcpy(cur_, p, n);
    cur_ += n;
  }

  // n <= 32, as two overlapping loads and stores of the largest size that fits.
  [[gnu::always_inline]] static void copyShort(char* d, const char* s, std::size_t n) {
    if (n >= 16) {
      copyPair<16>(d, s, n);
    } else if (n >= 8) {
      copyPair<8>(d, s, n);
    } else if (n >= 4) {
      copyPair<4>(d, s, n);
    } else if (n > 0) {
      d[0] = s[0];
      d[n / 2] = s[n / 2];
      d[n - 1] = s[n - 1];
    }
  }
  template <std::size_t W>
  [[gnu::always_inline]] static void copyPair(char* d, const char* s, std::size_t n) {
    char a[W], b[W];
    std::memcpy(a, s, W);
    std::memcpy(b, s + n - W, W);
    std::memcpy(d, a, W);
    std::memcpy(d + n - W, b, W);
  }

  std::string* to_ = nullptr;
  std::uint64_t limit_ = 0;
  char* cur_ = buf_;
  // Where the output limit or the block's end is, as of the last sync; texts may pass it (the
  // limit is checked at the next step), reserve() never does.
  char* cap_ = buf_;
  char buf_[kSize];
};

}  // namespace folio::engine::detail
