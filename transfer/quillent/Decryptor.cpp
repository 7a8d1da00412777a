/*
 * Turns a pass phrase into an RC4 key and decrypts a file's bytes in place, piece by piece.
 * Acquire hashes the phrase with MD5, builds a cipher context and hands it to state_; DecryptData
 * then draws on that one running context, so pieces must come in file order and each new file
 * needs a new Acquire. The strength is read inside Acquire, so it has to be set before that call.
 * A failure leaves a code and a text for the caller to read.
 */
#include "transfer/quillent/Decryptor.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <vector>

#include "transfer/quillent/Site.h"

namespace quillent {

namespace {

constexpr const char* kBaseProvider = "Microsoft Base Cryptographic Provider v1.0";
constexpr const char* kEnhancedProvider = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr int kErrorNotReady = 21;       // ERROR_NOT_READY
constexpr int kErrorInvalidAccess = 12;  // ERROR_INVALID_ACCESS
constexpr std::size_t kMaxPassPhrase = 511;

// RC4 lives in OpenSSL's legacy provider; it is loaded into a context of
// our own so the rest of the process keeps the default choice of ciphers.
struct Library {
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* legacy = nullptr;
  OSSL_PROVIDER* standard = nullptr;
  Library() {
    context = OSSL_LIB_CTX_new();
    if (!context) return;
    // Once a provider is loaded explicitly, OpenSSL no longer falls back to the default one in
    // that context, so it is loaded by name as well; MD5 comes from it.
    standard = OSSL_PROVIDER_load(context, "default");
    legacy = OSSL_PROVIDER_load(context, "legacy");
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

// Takes the oldest queued error and clears the rest, so a later failure cannot report a stale one.
// With nothing queued the result is empty.
std::string OpenSslMessage() {
  const unsigned long e = ERR_get_error();
  char text[256] = {};
  if (e) ERR_error_string_n(e, text, sizeof text);
  ERR_clear_error();
  return text;
}

}  // namespace

struct Decryptor::State {
  EVP_CIPHER* cipher = nullptr;
  EVP_CIPHER_CTX* context = nullptr;
  std::string passPhrase;
  ~State() {
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
  }
};

Decryptor::Decryptor() = default;

Decryptor::~Decryptor() {
  Release();
}

void Decryptor::Release() {
  state_.reset();
  blockLength_ = 0;
}

// Records the error and drops the state, so DecryptData answers kErrorNotReady until an Acquire
// succeeds. A zero code becomes 1, because 0 means success to callers.
int Decryptor::Fail(const std::string& step, int code, const std::string& message) {
  lastError_ = code ? code : 1;
  std::string system = message;
  if (system.size() < 3) system = "Error";
  char text[1024];
  std::snprintf(text, sizeof text, "%s, %s (hex=%X, dec=%d)\n", step.c_str(), system.c_str(),
                static_cast<unsigned>(lastError_), lastError_);
  lastErrorText_ = text;
  DebugOutput(lastErrorText_);
  Release();
  return lastError_;
}

int Decryptor::Prepare(const std::string& setting, const std::string& text) {
  return Acquire(setting + text);
}

int Decryptor::Acquire(const std::string& passPhrase) {
  Release();
  Library& lib = TheLibrary();
  const char* providerName = enhanced_ ? kEnhancedProvider : kBaseProvider;
  // Built locally and moved into state_ only at the end, so a failure on the way frees the
  // half-built one.
  auto state = std::make_unique<State>();
  if (lib.context && lib.legacy) state->cipher = EVP_CIPHER_fetch(lib.context, "RC4", nullptr);
  if (!state->cipher)
    return Fail(std::string("CryptAcquireContext failed, ") + providerName, 0x80090019, OpenSslMessage());

  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hashLength = 0;
  EVP_MD* md5 = EVP_MD_fetch(lib.context, "MD5", nullptr);
  if (!md5) return Fail("CryptCreateHash failed", 0x80090008, OpenSslMessage());
  const bool hashed = EVP_Digest(passPhrase.data(), passPhrase.size(), hash, &hashLength, md5, nullptr) == 1;
  EVP_MD_free(md5);
  if (!hashed || hashLength != 16) return Fail("CryptHashData failed", 0x80090008, OpenSslMessage());

  std::vector<unsigned char> key(hash, hash + 16);
  // Bytes 5 to 15 become zero but the key stays 16 bytes long. RC4's key setup depends on the
  // length, so a 5-byte key would give a different stream.
  if (!enhanced_)
    for (std::size_t i = 5; i < key.size(); ++i) key[i] = 0;
  state->context = EVP_CIPHER_CTX_new();
  // The cipher must be chosen before a key length can be set, and the length set before the key is
  // loaded.
  if (!state->context || EVP_DecryptInit_ex2(state->context, state->cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(state->context, static_cast<int>(key.size())) != 1 ||
      EVP_DecryptInit_ex2(state->context, nullptr, key.data(), nullptr, nullptr) != 1)
    return Fail("CryptDeriveKey failed", 0x80090009, OpenSslMessage());
  // RC4 is a stream cipher: its block length reads as 0 (a byte).
  const int block = EVP_CIPHER_CTX_get_block_size(state->context);
  blockLength_ = block == 1 ? 0 : block * 8;
  state->passPhrase = passPhrase.substr(0, kMaxPassPhrase);
  state_ = std::move(state);
  lastError_ = 0;
  lastErrorText_.clear();
  return 0;
}

int Decryptor::DecryptData(unsigned char* data, std::size_t length) {
  if (!state_) {
    lastError_ = kErrorNotReady;
    lastErrorText_ = "DecryptData, must call Acquire first";
    return lastError_;
  }
  if (blockLength_ != 0) {
    lastError_ = kErrorInvalidAccess;
    lastErrorText_ = "DecryptData, cannot use block cipher";
    return lastError_;
  }
  std::size_t done = 0;
  while (done < length) {
    // OpenSSL takes the length as an int, so one call gets at most 2^30 bytes. A zero length skips
    // the loop and succeeds.
    const int piece = static_cast<int>(std::min<std::size_t>(length - done, 1u << 30));
    int out = 0;
    if (EVP_DecryptUpdate(state_->context, data + done, &out, data + done, piece) != 1) {
      const int code = Fail("CryptDecrypt failed", 0x80090005, OpenSslMessage());
      return code;
    }
    if (out != piece) {
      char text[128];
      std::snprintf(text, sizeof text, "CryptDecrypt, wrong byte count: expect %u, actual %u",
                    static_cast<unsigned>(piece), static_cast<unsigned>(out));
      lastError_ = 1;
      lastErrorText_ = text;
      return lastError_;
    }
    done += static_cast<std::size_t>(piece);
  }
  return 0;
}

}  // namespace quillent
