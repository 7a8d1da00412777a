/*
 * Performs blocking GET requests through libcurl and gathers the outcome in an HttpReply. HttpGet
 * repeats SendOnce for as long as the proxy answers 407 and the user enters new credentials; each
 * attempt starts with a fresh handle and reply. The callbacks share that attempt's request and
 * reply through a Transfer: OnHeader sets the status first, and OnBody uses it to decide where the
 * bytes go.
 */
#include "transfer/quillent/Http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace quillent {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureGlobal() {
  // A function's static is initialised once, even with several threads calling, so libcurl is set
  // up before the first handle is made.
  static CurlGlobal global;
  (void)global;
}

struct Transfer {
  const HttpRequest* request = nullptr;
  HttpReply* reply = nullptr;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Every status line starts a new reply (a proxy's CONNECT answer comes first).
  if (line.compare(0, 5, "HTTP/") == 0) {
    const std::size_t sp = line.find(' ');
    if (sp != std::string::npos) {
      // "HTTP/1.1 404 Not Found" has its spaces at 8 and 12, giving status 404 and the text "Not
      // Found".
      t->reply->status = std::strtol(line.c_str() + sp + 1, nullptr, 10);
      const std::size_t sp2 = line.find(' ', sp + 1);
      t->reply->statusText = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
      if (t->reply->statusText.size() > 511) t->reply->statusText.resize(511);
    }
    t->reply->body.clear();
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Only a 200 body goes to onPiece; an error page is kept in the reply instead, so it cannot end
  // up among the caller's data.
  if (t->request->onPiece && t->reply->status == 200) {
    if (!t->request->onPiece(data, n)) {
      t->reply->stopped = true;
      // A count other than n makes libcurl abort with a write error; stopped tells the caller that
      // this was intended.
      return 0;
    }
    return n;
  }
  // Bytes past the limit are dropped but still reported as taken, so the exchange runs to its end.
  // With a limit of 10240 and 10000 bytes held, a piece of 1000 adds 240.
  const std::size_t limit = t->request->bodyLimit;
  if (limit == 0 || t->reply->body.size() < limit)
    t->reply->body.append(data, limit == 0 ? n : std::min(n, limit - t->reply->body.size()));
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->onIdle && !t->request->onIdle()) {
    t->reply->stopped = true;
    return 1;
  }
  return 0;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HttpReply SendOnce(const HttpRequest& request, const ProxyCredentials* proxy) {
  EnsureGlobal();
  HttpReply reply;
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    reply.error = "InternetOpen failed, out of memory";
    return reply;
  }
  CURL* c = easy.get();
  char errors[CURL_ERROR_SIZE] = {};
  Transfer t{&request, &reply};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Arrabel");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Redirects are not followed, which is libcurl's default, so a 302 comes back to the caller as
  // the status.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // The curl tool's variable names the authorities a site trusts beyond
  // the system's.
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle)
    curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  if (proxy && !proxy->User().empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy->User().c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy->Password().c_str());
  }
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 32768L);
  // Only connecting is timed. A long download has no limit of its own and is ended early by
  // onPiece or onIdle.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // libcurl calls OnProgress only when this is off; without it onIdle would not run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  Headers headers(nullptr, curl_slist_free_all);
  // No cached reply, as the original asked of its client.
  curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
  for (const std::string& h : request.headers) list = curl_slist_append(list, h.c_str());
  // libcurl uses the list in place without copying it, so it has to live through the perform call.
  headers.reset(list);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl_easy_perform(c);
  long connectCode = 0;
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  // For https the proxy's refusal answers the CONNECT request, and the perform call itself fails.
  // Reporting it as a completed 407 lets HttpGet treat it like the 407 of a plain http request.
  if (connectCode == 407) {
    reply.status = 407;
    reply.completed = true;
    return reply;
  }
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    reply.completed = true;
    return reply;
  }
  // OnHeader may already have stored a 200 when the connection breaks within the body, so callers
  // must test completed before they rely on status.
  reply.unreachable = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                      rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_OPERATION_TIMEDOUT;
  reply.error = errors[0] ? errors : curl_easy_strerror(rc);
  if (reply.error.size() < 3) reply.error = "Error";
  return reply;
}

}  // namespace

HttpReply HttpGet(const HttpRequest& request, ProxyCredentials* proxy) {
  for (;;) {
    HttpReply reply = SendOnce(request, proxy);
    // The number of attempts is not limited; the loop ends when Ask returns false or the answer is
    // something other than 407.
    if (reply.status != 407 || !proxy || !proxy->Ask()) return reply;
  }
}

std::string QueryEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned so that the shift gives an index from 0 to 15 for those above
  // 127 too. "a b&" becomes "a%20b%26".
  for (unsigned char ch : value) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
        ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace quillent
