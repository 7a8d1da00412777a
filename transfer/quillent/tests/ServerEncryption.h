#pragma once
// The transfer server's side of an encrypted file, made with the openssl
// tool: the key from the MD5 of the pass phrase and the account (the first
// 5 bytes and 11 zero bytes for the standard strength), RC4 from OpenSSL's
// legacy provider.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace quillent_test {

inline std::string EncryptWithTool(const std::string& plain, const std::string& phrase, bool enhanced) {
  namespace fs = std::filesystem;
  namespace t = arrabel::testing;
  const fs::path dir = platform::TempDirectory();
  std::ofstream(dir / "phrase", std::ios::binary) << phrase;
  std::ofstream(dir / "plain", std::ios::binary) << plain;
  std::string out;
  EXPECT_EQ(t::RunProgram({"openssl", "dgst", "-md5", "-r", (dir / "phrase").string()}, &out), 0) << out;
  std::string key = out.substr(0, 32);
  if (!enhanced) key = key.substr(0, 10) + std::string(22, '0');
  EXPECT_EQ(t::RunProgram({"openssl", "enc", "-rc4", "-provider", "legacy", "-provider", "default", "-nosalt", "-K",
                           key, "-in", (dir / "plain").string(), "-out", (dir / "cipher").string()},
                          &out),
            0)
      << out;
  std::ifstream in(dir / "cipher", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quillent_test
