// User passwords: only a salted PBKDF2 hash is ever stored, as
// "$pbkdf2-sha256$<iterations>$<salt>$<hash>" with base64 salt and hash.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "common/ledgerin/Services.h"
#include "common/shared/Text.h"

namespace ledgerin::detail {

namespace {

constexpr const char* kScheme = "$pbkdf2-sha256$";
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::string Base64(const unsigned char* data, int size) {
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
  const int iterations = std::atoi(parameters.substr(a, b - a).c_str());
  std::vector<unsigned char> salt, hash;
  // The server names the work; more than a thousand times this system's own
  // is no parameter of its hashes.
  if (iterations <= 0 || iterations > 1000 * kIterations || !FromBase64(parameters.substr(b + 1), salt) ||
      !Derive(offered, salt, iterations, hash))
    return {};
  return Base64(hash.data(), kHashBytes);
}

}  // namespace ledgerin::detail
