// The server logins of the system: its account, with which every client
// connects, and the role that owns the system's databases. The account may
// work with the data; what the databases are made of belongs to the owner
// role, which no one logs in as.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "Admin.h"
#include "common/Ledgerin.h"

namespace ledgerin::detail {

namespace {

std::string Base64(const unsigned char* data, int size) {
  std::string out(static_cast<std::size_t>(4 * ((size + 2) / 3)) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, size);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

bool Hmac(const unsigned char* key, int keySize, const char* text, unsigned char out[SHA256_DIGEST_LENGTH]) {
  unsigned int size = 0;
  return HMAC(EVP_sha256(), key, keySize, reinterpret_cast<const unsigned char*>(text), std::strlen(text), out,
              &size) != nullptr &&
         size == SHA256_DIGEST_LENGTH;
}

bool LoginExists(SQLHDBC hdbc, const std::string& name, bool* exists) {
  std::vector<std::vector<std::string>> rows;
  if (!Query(hdbc, "select name from master.dbo.syslogins where name = '" + Quoted(name) + "'", "", rows)) return false;
  *exists = !rows.empty();
  return true;
}

}  // namespace

std::string ScramVerifier(const std::string& password) {
  constexpr int kIterations = 4096;  // the server's own default
  unsigned char salt[16];
  unsigned char salted[SHA256_DIGEST_LENGTH];
  unsigned char clientKey[SHA256_DIGEST_LENGTH];
  unsigned char storedKey[SHA256_DIGEST_LENGTH];
  unsigned char serverKey[SHA256_DIGEST_LENGTH];
  if (RAND_bytes(salt, sizeof salt) != 1 ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, kIterations,
                        EVP_sha256(), sizeof salted, salted) != 1 ||
      !Hmac(salted, sizeof salted, "Client Key", clientKey) || !Hmac(salted, sizeof salted, "Server Key", serverKey) ||
      SHA256(clientKey, sizeof clientKey, storedKey) == nullptr)
    return {};
  return "SCRAM-SHA-256$" + std::to_string(kIterations) + ":" + Base64(salt, sizeof salt) + "$" +
         Base64(storedKey, sizeof storedKey) + ":" + Base64(serverKey, sizeof serverKey);
}

std::string OwnerRoleOf(const std::string& account) {
  return account + "_owner";
}

bool EnsureAccount(SQLHDBC hdbc, const std::string& account, const std::string& password) {
  bool exists = false;
  if (!LoginExists(hdbc, account, &exists)) return false;
  if (!exists) {
    // The password goes to the server only as its verifier: a statement
    // that the server logs cannot show it.
    const std::string verifier = ScramVerifier(password);
    if (verifier.empty() || !Run(hdbc,
                                 "sp_addlogin @loginame ='" + Quoted(account) + "',@passwd ='" + Quoted(verifier) +
                                     "',@deflanguage = 'us_english'",
                                 ""))
      return false;
  }
  const std::string owner = OwnerRoleOf(account);
  if (!LoginExists(hdbc, owner, &exists)) return false;
  return exists || Run(hdbc, "sp_addrole '" + Quoted(owner) + "'", "");
}

bool HandOverDatabase(SQLHDBC hdbc, const std::string& account) {
  return Run(hdbc, "sp_changedbowner '" + Quoted(OwnerRoleOf(account)) + "', true", "") &&
         Run(hdbc, "sp_grantdbaccess '" + Quoted(account) + "'", "");
}

}  // namespace ledgerin::detail
