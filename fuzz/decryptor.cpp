// A file as the transfer server sends it encrypted: decrypted as it arrives,
// in the pieces the download reads. The first byte picks the strength, the
// bytes up to the first NUL after it are the pass phrase, the rest the data.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "transfer/quillent/Decryptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const void* nul = std::memchr(data + 1, 0, size - 1);
  const std::size_t phraseEnd = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  const std::string phrase(reinterpret_cast<const char*>(data + 1), phraseEnd - 1);
  quillent::Decryptor decryptor;
  decryptor.SetStrength((data[0] & 1) != 0);
  if (decryptor.Acquire(phrase) != 0) return 0;
  std::vector<unsigned char> body(data + std::min(size, phraseEnd + 1), data + size);
  // Pieces of varying length, as reads from the network arrive.
  std::size_t at = 0;
  for (std::size_t piece = 1; at < body.size(); piece = piece * 3 + 1) {
    const std::size_t n = std::min(piece, body.size() - at);
    if (decryptor.DecryptData(body.data() + at, n) != 0) break;
    at += n;
  }
  decryptor.Release();
  return 0;
}
