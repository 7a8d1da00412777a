// User passwords: only a salted PBKDF2 hash is ever stored, as
// "$pbkdf2-sha256$<iterations>$<salt>$@<digest>" with base64 salt and the
// SHA-256 of the base64 key, and the logon proves the key without sending it.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "common/ledgerin/Services.h"
#include "common/shared/Text.h"

namespace ledgerin::detail {

namespace {

constexpr const char* kScheme = "$pbkdf2-sha256$";
// The count is written into each new hash and DeriveKey reads it back from there, so raising it
// leaves older hashes usable. DeriveKey's limit of 1000 times this value must still fit an int.
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::string Base64(const unsigned char* data, int size) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends but does not count: the 16 salt bytes take 25 here and give 24
  // characters.
  std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), data, size);
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3 + 1, 0);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts whole groups of three: a salt of 24 characters ending in "==" gives n =
  // 18, and the two padding signs bring it down to 16.
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // padding decodes as zeros
  out.resize(size);
  return true;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>& hash) {
  hash.assign(kHashBytes, 0);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes, hash.data()) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  std::vector<unsigned char> salt(kSaltBytes);
  std::vector<unsigned char> hash;
  // A failure of the random source or of the derivation gives an empty text. The text returned
  // below still ends in the key itself; StoredHash turns it into the form to be stored.
  if (RAND_bytes(salt.data(), kSaltBytes) != 1 || !Derive(password, salt, kIterations, hash)) return {};
  return kScheme + std::to_string(kIterations) + "$" + Base64(salt.data(), kSaltBytes) + "$" +
         Base64(hash.data(), kHashBytes);
}

std::string DeriveKey(const std::string& offered, const std::string& parameters) {
  const std::string scheme = kScheme;
  if (parameters.compare(0, scheme.size(), scheme) != 0) return {};
  const std::size_t a = scheme.size();
  const std::size_t b = parameters.find('$', a);
  if (b == std::string::npos) return {};
  // atoi gives 0 for text that is no number, which the range test below refuses. The salt is taken
  // as all the rest of the text, so a full hash with its key appended is refused too.
  const int iterations = std::atoi(parameters.substr(a, b - a).c_str());
  std::vector<unsigned char> salt, hash;
  // The server names the work; more than a thousand times this system's own
  // is no parameter of its hashes.
  if (iterations <= 0 || iterations > 1000 * kIterations || !FromBase64(parameters.substr(b + 1), salt) ||
      !Derive(offered, salt, iterations, hash))
    return {};
  return Base64(hash.data(), kHashBytes);
}

// Text without the scheme and hashes already in the "@" form come back unchanged, so a second call
// changes nothing.
std::string StoredHash(const std::string& hash) {
  const std::size_t at = hash.rfind('$');
  if (hash.compare(0, std::char_traits<char>::length(kScheme), kScheme) != 0 || at == std::string::npos ||
      hash.compare(at + 1, 1, "@") == 0)
    return hash;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const std::string key = hash.substr(at + 1);
  // The digest is over the base64 text of the key, not its bytes, because LogonProof hashes the
  // same text and both results must agree.
  if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return hash.substr(0, at + 1) + "@" + Base64(digest, static_cast<int>(size));
}

std::string LogonProof(const std::string& key, const std::string& nonce) {
  if (key.empty() || key.size() > 1024) return {};
  unsigned char storedKey[EVP_MAX_MD_SIZE];
  unsigned int storedSize = 0;
  if (EVP_Digest(key.data(), key.size(), storedKey, &storedSize, EVP_sha256(), nullptr) != 1) return {};
  // The key masked with HMAC(StoredKey, nonce ":" n), n = 1, 2, ..., as the
  // server unmasks it.
  std::vector<unsigned char> proof(key.begin(), key.end());
  // Each block masks up to 32 bytes: a key of 44 characters takes n = 1 for the first 32 and n = 2
  // for the other 12.
  for (std::size_t block = 0; block * 32 < proof.size(); ++block) {
    const std::string message = nonce + ":" + std::to_string(block + 1);
    unsigned char mask[EVP_MAX_MD_SIZE];
    unsigned int maskSize = 0;
    if (!HMAC(EVP_sha256(), storedKey, static_cast<int>(storedSize),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mask, &maskSize) ||
        maskSize != 32)
      return {};
    for (std::size_t i = block * 32; i < proof.size() && i < block * 32 + 32; ++i) proof[i] ^= mask[i - block * 32];
  }
  return Base64(proof.data(), static_cast<int>(proof.size()));
}

}  // namespace ledgerin::detail
