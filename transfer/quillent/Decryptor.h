#pragma once
// Decrypts the transfer server's encrypted files as they arrive: RC4 keyed
// by the MD5 hash of the pass phrase, one continuous stream per file. The
// enhanced strength (".128") keys with the 16 hash bytes; the standard one
// (".40") with the first 5 hash bytes and 11 zero bytes, as the base
// provider of the server's platform salts its 40-bit keys.

#include <cstddef>
#include <memory>
#include <string>

namespace quillent {

class Decryptor {
 public:
  Decryptor();
  ~Decryptor();
  Decryptor(const Decryptor&) = delete;
  Decryptor& operator=(const Decryptor&) = delete;

  void SetStrength(bool enhanced) { enhanced_ = enhanced; }
  // The pass phrase setting followed by text; 0 on success, else the error code.
  int Prepare(const std::string& setting, const std::string& text);
  int Acquire(const std::string& passPhrase);
  // In place; 0 on success, else the error code.
  int DecryptData(unsigned char* data, std::size_t length);
  void Release();

  int LastError() const { return lastError_; }
  const std::string& LastErrorText() const { return lastErrorText_; }

 private:
  int Fail(const std::string& step, int code, const std::string& message);

  struct State;
  std::unique_ptr<State> state_;
  bool enhanced_ = false;
  int blockLength_ = 0;
  int lastError_ = 0;
  std::string lastErrorText_;
};

}  // namespace quillent
