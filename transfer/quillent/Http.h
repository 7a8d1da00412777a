#pragma once
// The HTTP exchange with the transfer server (libcurl): basic
// authentication, the peer's certificate and host name checked, the proxy
// of the environment (https_proxy) with credentials asked for on a 407.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quillent {

// Holds the proxy credentials last entered and asks for new ones.
class ProxyCredentials {
 public:
  virtual ~ProxyCredentials() = default;
  // Asks the user; true when new credentials were entered (OK).
  virtual bool Ask() = 0;
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  void Set(const std::string& user, const std::string& password) {
    user_ = user;
    password_ = password;
  }

 private:
  std::string user_, password_;
};

struct HttpRequest {
  std::string url;
  std::string user, password;        // basic authentication
  std::vector<std::string> headers;  // "Name: value"
  // Receives the body of a 200 reply piece by piece; false stops the read.
  std::function<bool(char* data, std::size_t length)> onPiece;
  // Called while the exchange waits; false stops it.
  std::function<bool()> onIdle;
  // Bytes of the body kept in the reply when onPiece is not used (0: all).
  std::size_t bodyLimit = 0;
};

struct HttpReply {
  bool completed = false;  // a reply was read to its end
  bool stopped = false;    // onPiece or onIdle stopped it
  bool unreachable = false;
  long status = 0;
  std::string statusText;
  std::string body;
  std::string error;  // the HTTP client's message when not completed
};

// Sends GET; a 407 asks proxy (when given) and sends again on OK.
HttpReply HttpGet(const HttpRequest& request, ProxyCredentials* proxy);

// Percent-encodes a value for a query.
std::string QueryEncode(const std::string& value);

}  // namespace quillent
