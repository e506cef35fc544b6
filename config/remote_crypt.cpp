// Decryption of stored values with the secret keys of a keyring, through RNP. Nothing decrypted,
// and no passphrase, is ever written anywhere but into the result.
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstring>
#include <iterator>

#include "config/detail/remote_client.h"

namespace folio::config::remote {

namespace {

// Puts the failed step before RNP's own description of the result code, separated by a colon.
Error rnpError(const char* what, rnp_result_t rc) {
  return Error(std::string(what) + ": " + rnp_result_to_string(rc));
}

// Releases the RNP handle on every return path, early error returns included.
struct Input {
  rnp_input_t in = nullptr;
  ~Input() { rnp_input_destroy(in); }
};
struct Output {
  rnp_output_t out = nullptr;
  ~Output() { rnp_output_destroy(out); }
};

// Owns the RNP context with the loaded keys and destroys it along with itself.
class RnpDecrypter final : public Decrypter {
 public:
  explicit RnpDecrypter(rnp_ffi_t ffi) : ffi_(ffi) {}
  ~RnpDecrypter() override { rnp_ffi_destroy(ffi_); }

  Result<std::string> Decrypt(std::string_view message) override {
    Input in;
    Output out;
    // The last argument tells RNP not to copy, so the message's bytes must stay in place until
    // decryption is done.
    rnp_result_t rc = rnp_input_from_memory(
        &in.in, reinterpret_cast<const uint8_t*>(message.data()), message.size(), false);
    if (rc != RNP_SUCCESS) return {{}, rnpError("cannot read the message", rc)};
    // OpenPGP data may be compressed, so a short message can unpack into a very long one; the
    // limit bounds the output.
    rc = rnp_output_to_memory(&out.out, kMaxReplyBytes);
    if (rc != RNP_SUCCESS) return {{}, rnpError("cannot decrypt", rc)};
    rc = rnp_decrypt(ffi_, in.in, out.out);
    if (rc != RNP_SUCCESS) return {{}, rnpError("cannot decrypt the value", rc)};
    uint8_t* buf = nullptr;
    size_t len = 0;
    // The buffer still belongs to the output object, so the text is copied into the result before
    // that object goes.
    rc = rnp_output_memory_get_buf(out.out, &buf, &len, false);
    if (rc != RNP_SUCCESS) return {{}, rnpError("cannot decrypt the value", rc)};
    return {std::string(reinterpret_cast<const char*>(buf), len), {}};
  }

 private:
  rnp_ffi_t ffi_;
};

}  // namespace

Result<std::unique_ptr<Decrypter>> Decrypter::FromKeyring(std::istream& keyring) {
  // The keyring holds secret keys: wiped once loaded.
  struct Wiped : std::string {
    ~Wiped() { explicit_bzero(data(), size()); }
  } bytes;
  char chunk[65536];
  // The last read usually falls short and fails, yet its bytes count: a 70000-byte keyring arrives
  // as 65536 and then 4464.
  while (keyring.read(chunk, sizeof chunk) || keyring.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(keyring.gcount()));
    if (bytes.size() > kMaxKeyringBytes) return {nullptr, Error("keyring too large")};
  }
  explicit_bzero(chunk, sizeof chunk);
  // The loop ends alike at end of file and on a read error; this tells them apart.
  if (keyring.bad()) return {nullptr, Error("cannot read the keyring")};

  rnp_ffi_t ffi = nullptr;
  rnp_result_t rc = rnp_ffi_create(&ffi, RNP_KEYSTORE_GPG, RNP_KEYSTORE_GPG);
  if (rc != RNP_SUCCESS) return {nullptr, rnpError("cannot start OpenPGP", rc)};
  // Takes ownership at once, so the error returns below also release the context.
  auto decrypter = std::make_unique<RnpDecrypter>(ffi);
  // RNP's own diagnostics would go to standard error; they are not ours to print.
  rnp_ffi_set_log_fd(ffi, -1);
  Input in;
  rc = rnp_input_from_memory(&in.in, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             false);
  if (rc != RNP_SUCCESS) return {nullptr, rnpError("cannot read the keyring", rc)};
  rc = rnp_load_keys(ffi, RNP_KEYSTORE_GPG, in.in,
                     RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS);
  if (rc != RNP_SUCCESS) return {nullptr, rnpError("cannot load the keyring", rc)};
  size_t secret = 0;
  rc = rnp_get_secret_key_count(ffi, &secret);
  // A keyring of public keys alone loads without error, so the count is checked here rather than
  // failing at the first Decrypt.
  if (rc != RNP_SUCCESS || secret == 0) return {nullptr, Error("the keyring holds no secret key")};
  return {std::move(decrypter), {}};
}

}  // namespace folio::config::remote
