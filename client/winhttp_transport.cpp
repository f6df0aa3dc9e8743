#include "client/winhttp_transport.h"

// Driving WinHTTP: every exchange makes WinHTTP's blocking calls on a thread of its own (the
// engine makes only a few at a time: one flush, one token renewal) and hands its answer back
// through a post to the caller's executor. The caller's executor also holds the time-out: when
// it fires before the headers are in, the caller is answered at once. The thread is left to
// finish on its own: its waits are bounded by what was left of the time-out (for the headers)
// and by the stall limit (for each read of the body), and closing a handle that another
// thread is waiting on is not safe everywhere (Wine crashes). Once answered, an exchange
// holds nothing of the caller's, so the thread may outlive the transport and its executor.
// Blocking calls were chosen over WinHTTP's callback mode because they keep each exchange
// one straight sequence of steps, and no WinHTTP callback ever runs on the engine thread.

#include <windows.h>
#include <winhttp.h>

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "client/ascii.h"
#include "client/base_url.h"

namespace zelk::client {
namespace asio = boost::asio;

namespace {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring out(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()));
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                               nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()),
                      nullptr, nullptr);
  return out;
}

// The system's text for a WinHTTP error code, with the code.
std::string describe(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = length > 0 ? narrow({text, length}) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.empty()) out = "WinHTTP error";
  return out + " (" + std::to_string(error) + ").";
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "HTTP/1.1 200 OK\r\nName: value\r\n..." into lower-case names and values.
HttpHeaders parseHeaders(std::string_view raw) {
  HttpHeaders headers;
  bool statusLine = true;
  while (!raw.empty()) {
    auto end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    if (std::exchange(statusLine, false)) continue;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(lowerCase(trim(line.substr(0, colon))),
                         std::string(trim(line.substr(colon + 1))));
  }
  return headers;
}

class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// Thrown inside an exchange's thread; becomes the caller's TransportError.
struct Failed {
  std::string description;
};

[[noreturn]] void fail(std::string_view step) {
  throw Failed{std::string(step) + ": " + describe(GetLastError())};
}

using Completion = std::function<void(std::exception_ptr, HttpResponse)>;

// One request, shared by its thread, the caller's time-out and the transport.
struct Exchange {
  HttpRequest request;
  Completion complete;

  std::mutex mutex;
  bool headersIn = false;
  bool answered = false;

  // Answers the caller unless it was answered already; false when it was.
  bool answer(std::exception_ptr error, HttpResponse response) {
    Completion done;
    {
      std::lock_guard lock(mutex);
      if (answered) return false;
      answered = true;
      done = std::move(complete);
    }
    done(error, std::move(response));
    return true;
  }

  // Fails the caller, unless the headers are in or it was answered already.
  void end(const std::string& description, bool evenWithHeaders) {
    Completion done;
    {
      std::lock_guard lock(mutex);
      if (answered || (headersIn && !evenWithHeaders)) return;
      answered = true;
      done = std::move(complete);
    }
    done(std::make_exception_ptr(TransportError(description)), {});
  }

  bool ended() {
    std::lock_guard lock(mutex);
    return answered;
  }

  // Marks the headers as in; false when the time-out came first.
  bool markHeadersIn() {
    std::lock_guard lock(mutex);
    headersIn = true;
    return !answered;
  }
};

DWORD remainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  return static_cast<DWORD>(std::max<long long>(left, 1));
}

}  // namespace

class WinHttpTransport::Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(std::chrono::seconds bodyStallLimit) : bodyStallLimit_(bodyStallLimit) {
    // The system's proxy as Windows 8.1 and later resolve it (fixed, PAC, discovery); an older
    // system, or one that refuses it, gets the user's settings looked up for each request.
    session_ = WinHttpOpen(L"Zelk", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
    automaticProxy_ = session_ != nullptr;
    if (!session_)
      session_ = WinHttpOpen(L"Zelk", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
  }
  ~Session() {
    if (session_) WinHttpCloseHandle(session_);
  }

  void start(std::shared_ptr<Exchange> exchange) {
    {
      std::lock_guard lock(mutex_);
      if (!closing_) {
        running_.insert(exchange);
        std::thread([self = shared_from_this(), exchange] {
          self->run(*exchange);
          std::lock_guard lock(self->mutex_);
          self->running_.erase(exchange);
        }).detach();
        return;
      }
    }
    exchange->end("The transport was closed.", true);
  }

  // Answers every exchange still running; their threads finish on their own.
  void close() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (const auto& exchange : running_) exchange->end("The transport was closed.", true);
  }

 private:
  void run(Exchange& exchange) {
    try {
      exchange.answer(nullptr, perform(exchange));
    } catch (const Failed& failure) {
      exchange.end(failure.description, true);
    } catch (const std::exception& error) {
      exchange.end(error.what(), true);
    }
  }

  HttpResponse perform(Exchange& exchange) {
    const HttpRequest& request = exchange.request;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    if (!session_) fail("Cannot open WinHTTP");

    const std::wstring url = wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) fail("Not an address");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const bool loopback = isLoopbackHost(narrow(host));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && !secure)
      throw Failed{"Only http and https are spoken."};
    // Tokens never cross the network in the clear.
    if (!secure && !loopback) throw Failed{"Plain http is accepted only to this machine."};

    Handle connection(WinHttpConnect(session_, host.c_str(), parts.nPort, 0));
    if (!connection.get()) fail("Cannot connect");
    // The address is sent as the client built it, already escaped.
    Handle opened(WinHttpOpenRequest(connection.get(), wide(request.method).c_str(), target.c_str(),
                                     nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     (secure ? WINHTTP_FLAG_SECURE : 0) |
                                         WINHTTP_FLAG_ESCAPE_DISABLE |
                                         WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
    HINTERNET handle = opened.get();
    if (!handle) fail("Cannot make the request");

    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    if (loopback) {
      // The local service is never reached through a proxy, whatever a PAC script says.
      WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
      WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &direct, sizeof direct);
    } else if (!automaticProxy_) {
      useUsersProxy(handle, url);
    }

    std::wstring headers;
    for (const auto& [name, value] : request.headers)
      headers += wide(name) + L": " + wide(value) + L"\r\n";
    const auto stallMs = std::chrono::milliseconds(bodyStallLimit_).count();
    bool askedForSignIn = false;
    for (;;) {
      // Each wait for the answer is bounded by what is left of the time-out, so the thread
      // ends soon after the caller stopped waiting even where closing the handle does not
      // interrupt a wait; each read of the body by the stall limit.
      const auto left = static_cast<int>(remainingMs(deadline));
      WinHttpSetTimeouts(handle, left, left, left, static_cast<int>(stallMs));
      DWORD headersWithin = static_cast<DWORD>(left);
      WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersWithin,
                       sizeof headersWithin);
      if (!WinHttpSendRequest(
              handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
              static_cast<DWORD>(-1), const_cast<char*>(request.body.data()),
              static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0))
        fail("Cannot send the request");
      if (!WinHttpReceiveResponse(handle, nullptr)) fail("No answer");
      const DWORD status = queryNumber(handle, WINHTTP_QUERY_STATUS_CODE);
      // A proxy that asks who is calling gets the user's Windows sign-in, once.
      if (status == HTTP_STATUS_PROXY_AUTH_REQ && !askedForSignIn && signInToProxy(handle)) {
        askedForSignIn = true;
        continue;
      }
      break;
    }

    HttpResponse response;
    response.status = static_cast<int>(queryNumber(handle, WINHTTP_QUERY_STATUS_CODE));
    response.reason = queryText(handle, WINHTTP_QUERY_STATUS_TEXT);
    response.headers = parseHeaders(queryText(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF));
    // Nobody waits for the body of an answer that came too late.
    if (!exchange.markHeadersIn()) throw Failed{"The exchange has ended."};

    // An announced length over the limit is refused before any of the body is read; a body
    // with no length, or a wrong one, is cut off where it passes the limit.
    const Failed tooLong{"The answer is longer than " + std::to_string(maxAnswerBodyBytes) +
                         " bytes."};
    if (queryNumber(handle, WINHTTP_QUERY_CONTENT_LENGTH) > maxAnswerBodyBytes) throw tooLong;
    char buffer[16 * 1024];
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(handle, buffer, sizeof buffer, &read)) {
        if (GetLastError() == ERROR_WINHTTP_TIMEOUT)
          throw Failed{"The answer stopped arriving for " +
                       std::to_string(bodyStallLimit_.count()) + " s."};
        fail("The answer broke off");
      }
      if (read == 0) break;
      if (read > maxAnswerBodyBytes - response.body.size()) throw tooLong;
      response.body.append(buffer, read);
    }
    return response;
  }

  static DWORD queryNumber(HINTERNET handle, DWORD what) {
    DWORD value = 0, size = sizeof value;
    WinHttpQueryHeaders(handle, what | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &value, &size, WINHTTP_NO_HEADER_INDEX);
    return value;
  }

  static std::string queryText(HINTERNET handle, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(handle, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(handle, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
      return {};
    text.resize(size / sizeof(wchar_t));
    return narrow(text);
  }

  // Negotiate or NTLM with the signed-in user's own credentials; false when the proxy offers
  // neither.
  static bool signInToProxy(HINTERNET handle) {
    DWORD supported = 0, first = 0, target = 0;
    if (!WinHttpQueryAuthSchemes(handle, &supported, &first, &target)) return false;
    DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                   : (supported & WINHTTP_AUTH_SCHEME_NTLM)    ? WINHTTP_AUTH_SCHEME_NTLM
                                                               : 0;
    if (scheme == 0) return false;
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(handle, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
    return WinHttpSetCredentials(handle, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr,
                                 nullptr);
  }

  // The user's own proxy settings for this address: a PAC script or discovery when set up,
  // else the fixed proxy with its bypass list, else none (the session's default).
  void useUsersProxy(HINTERNET handle, const std::wstring& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return;
    WINHTTP_PROXY_INFO found{};
    bool resolved = false;
    if (settings.fAutoDetect || settings.lpszAutoConfigUrl) {
      WINHTTP_AUTOPROXY_OPTIONS options{};
      if (settings.lpszAutoConfigUrl) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = settings.lpszAutoConfigUrl;
      }
      if (settings.fAutoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      }
      options.fAutoLogonIfChallenged = TRUE;
      resolved = WinHttpGetProxyForUrl(session_, url.c_str(), &options, &found);
      if (resolved) WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &found, sizeof found);
    }
    if (!resolved && settings.lpszProxy) {
      WINHTTP_PROXY_INFO fixed{WINHTTP_ACCESS_TYPE_NAMED_PROXY, settings.lpszProxy,
                               settings.lpszProxyBypass};
      WinHttpSetOption(handle, WINHTTP_OPTION_PROXY, &fixed, sizeof fixed);
    }
    for (wchar_t* text : {settings.lpszAutoConfigUrl, settings.lpszProxy, settings.lpszProxyBypass,
                          found.lpszProxy, found.lpszProxyBypass})
      if (text) GlobalFree(text);
  }

  std::chrono::seconds bodyStallLimit_;
  HINTERNET session_ = nullptr;
  bool automaticProxy_ = false;
  std::mutex mutex_;
  std::set<std::shared_ptr<Exchange>> running_;  // guarded by mutex_
  bool closing_ = false;                         // guarded by mutex_
};

WinHttpTransport::WinHttpTransport(std::chrono::seconds bodyStallLimit)
    : session_(std::make_shared<Session>(bodyStallLimit)) {}

WinHttpTransport::~WinHttpTransport() {
  session_->close();
}

void WinHttpTransport::shutDown() {
  // On the engine thread while its loop is alive: the answers are posted to it now, and
  // nothing of an exchange's thread reaches the loop afterwards.
  session_->close();
}

asio::awaitable<HttpResponse> WinHttpTransport::send(HttpRequest request) {
  auto executor = co_await asio::this_coro::executor;
  // Tracked, so that the caller's io_context keeps running while the exchange's thread works.
  auto tracked = asio::prefer(executor, asio::execution::outstanding_work.tracked);
  auto exchange = std::make_shared<Exchange>();
  exchange->request = std::move(request);
  const int timeoutMs = exchange->request.timeoutMs;
  // The time-out belongs to this frame, which waits until the exchange is answered: it is
  // made, cancelled and destroyed on the caller's executor only.
  asio::steady_timer timeOut(executor, std::chrono::milliseconds(timeoutMs));
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(std::exception_ptr, HttpResponse)>(
      [&](auto handler) {
        // The handler resumes the coroutine wherever it is called, so it is always posted back
        // to the caller's executor rather than called on the exchange's thread; it moves into
        // the post, so that nothing of the caller's is released on that thread.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The tracked executor goes into the post too: released on the exchange's thread, its
        // last unit of work could stop an io_context that the caller is already destroying.
        exchange->complete = [shared, tracked, executor, timer = &timeOut](
                                 std::exception_ptr error, HttpResponse response) mutable {
          asio::post(executor, [shared = std::move(shared), tracked = std::move(tracked), timer,
                                error, response = std::move(response)]() mutable {
            timer->cancel();
            (*shared)(error, std::move(response));
          });
        };
        timeOut.async_wait(
            [weak = std::weak_ptr(exchange), timeoutMs](boost::system::error_code error) {
              if (auto running = weak.lock(); running && !error)
                running->end("No answer within " + std::to_string(timeoutMs) + " ms.", false);
            });
        session_->start(exchange);
      },
      asio::use_awaitable);
}

}  // namespace zelk::client
