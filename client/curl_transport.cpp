#include "client/curl_transport.h"
#include "client/ascii.h"

// Driving libcurl: one transfer thread owns a curl multi handle and runs every exchange; the
// engine thread hands it a request and is resumed, through a post to the caller's executor,
// when the answer (or the failure) is complete. This was chosen over running the multi
// interface's socket callbacks on the engine's own loop because it keeps every curl callback
// off the engine thread, needs no per-platform socket wrapping (the same code serves the
// Windows build), and lets the header time-out be checked precisely between polls. The only
// shared state is the hand-over queue, guarded by one mutex inside this file.

#include <curl/curl.h>

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zelk::client {
namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

using Completion = std::function<void(std::exception_ptr, HttpResponse)>;

struct Transfer {
  HttpRequest request;
  HttpResponse response;
  Completion complete;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  SteadyClock::time_point deadline;
  bool headersDone = false;
  bool tooLarge = false;  // the body passed maxAnswerBodyBytes
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }

  void fail(const std::string& description) {
    complete(std::make_exception_ptr(TransportError(description)), {});
  }
};

// One header line at a time, status lines included. A new status line (after 1xx answers)
// starts the header block afresh; the blank line after a final status marks the moment the
// time-out stops.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  auto& response = transfer.response;
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.reason.clear();
    auto rest = line.substr(std::min(line.find(' '), line.size()));
    rest = trim(rest);
    auto space = rest.find(' ');
    response.status = std::atoi(std::string(rest.substr(0, space)).c_str());
    if (space != std::string_view::npos) response.reason = std::string(trim(rest.substr(space)));
  } else if (trim(line).empty()) {
    if (response.status >= 200) transfer.headersDone = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.emplace_back(lowerCase(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

// A body with no length announced (or a wrong one) is cut here; returning less than was
// given makes curl abandon the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (length > maxAnswerBodyBytes - transfer.response.body.size()) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.response.body.append(data, length);
  return length;
}

}  // namespace

class CurlTransport::Worker {
 public:
  explicit Worker(std::chrono::seconds bodyStallLimit) : bodyStallLimit_(bodyStallLimit) {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~Worker() {
    stop();
    failAll("The transport was closed.");
    curl_multi_cleanup(multi_);
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      if (!shutDown_) {
        incoming_.push_back(std::move(transfer));
        transfer = nullptr;
      }
    }
    if (transfer) return transfer->fail("The transport was shut down.");
    curl_multi_wakeup(multi_);
  }

  // Ends the transfer thread, then answers what it held from the caller's thread, whose
  // loop is still alive: a transfer left inside would keep its caller's coroutine, and with
  // it this transport, alive past the loop.
  void shutDown() {
    {
      std::lock_guard lock(mutex_);
      shutDown_ = true;
    }
    stop();
    failAll("The transport was shut down.");
  }

 private:
  void failAll(const std::string& description) {
    for (auto& [easy, transfer] : active_) {
      curl_multi_remove_handle(multi_, easy);
      transfer->fail(description);
    }
    for (auto& transfer : incoming_) transfer->fail(description);
    active_.clear();
    incoming_.clear();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        while (!incoming_.empty()) {
          start(std::move(incoming_.front()));
          incoming_.pop_front();
        }
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      expireOverdue();
      curl_multi_poll(multi_, nullptr, 0, nextWaitMs(), nullptr);
    }
  }

  void start(std::unique_ptr<Transfer> transfer) {
    CURL* easy = curl_easy_init();
    if (!easy) return transfer->fail("Cannot create a transfer.");
    transfer->easy = easy;
    const auto& request = transfer->request;
    for (const auto& [name, value] : request.headers)
      transfer->headerList = curl_slist_append(transfer->headerList, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT would otherwise look like the service's headers and stop the
    // time-out before the service has said anything.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(bodyStallLimit_.count()));
    // An announced length over the limit ends the transfer before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxAnswerBodyBytes));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
    }
    transfer->deadline = SteadyClock::now() + std::chrono::milliseconds(request.timeoutMs);
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
      return transfer->fail("Cannot start the transfer.");
    active_.emplace(easy, std::move(transfer));
  }

  void finish(CURL* easy, CURLcode result) {
    auto node = active_.extract(easy);
    if (node.empty()) return;
    curl_multi_remove_handle(multi_, easy);
    auto& transfer = *node.mapped();
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
      return transfer.fail("The answer is longer than " + std::to_string(maxAnswerBodyBytes) +
                           " bytes.");
    if (result != CURLE_OK) {
      std::string description =
          transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
      return transfer.fail(description);
    }
    transfer.complete(nullptr, std::move(transfer.response));
  }

  // The time-out covers the wait for status and headers only; a body still arriving is
  // left to run.
  void expireOverdue() {
    auto now = SteadyClock::now();
    for (auto it = active_.begin(); it != active_.end();) {
      auto& transfer = *it->second;
      if (!transfer.headersDone && now >= transfer.deadline) {
        curl_multi_remove_handle(multi_, it->first);
        transfer.fail("No answer within " + std::to_string(transfer.request.timeoutMs) + " ms.");
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // With nothing under way the thread sleeps until a transfer is handed over (submit wakes
  // it), so an idle program never wakes for the network; otherwise at least once a second,
  // and by the first deadline for the headers.
  int nextWaitMs() const {
    if (active_.empty()) return std::numeric_limits<int>::max();
    auto wait = std::chrono::milliseconds(1000);
    auto now = SteadyClock::now();
    for (const auto& [easy, transfer] : active_)
      if (!transfer->headersDone)
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(transfer->deadline - now, SteadyClock::duration{})));
    return static_cast<int>(wait.count());
  }

  std::chrono::seconds bodyStallLimit_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::map<CURL*, std::unique_ptr<Transfer>> active_;  // transfer thread only
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
  bool stopping_ = false;                           // guarded by mutex_
  bool shutDown_ = false;                           // guarded by mutex_
};

CurlTransport::CurlTransport(std::chrono::seconds bodyStallLimit)
    : worker_(std::make_unique<Worker>(bodyStallLimit)) {}
CurlTransport::~CurlTransport() = default;

void CurlTransport::shutDown() {
  worker_->shutDown();
}

asio::awaitable<HttpResponse> CurlTransport::send(HttpRequest request) {
  // Tracked, so that the caller's io_context keeps running while the transfer thread works.
  auto executor =
      asio::prefer(co_await asio::this_coro::executor, asio::execution::outstanding_work.tracked);
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(std::exception_ptr, HttpResponse)>(
      [&](auto handler) {
        // The handler resumes the coroutine wherever it is called, so it is always posted
        // back to the caller's executor rather than called on the transfer thread.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        transfer->complete = [shared, executor](std::exception_ptr error, HttpResponse response) {
          asio::post(executor, [shared, error, response = std::move(response)]() mutable {
            (*shared)(error, std::move(response));
          });
        };
        worker_->submit(std::move(transfer));
      },
      asio::use_awaitable);
}

}  // namespace zelk::client
