/*
 * Runs HTTP transfers on one background thread that owns the work on a libcurl multi handle.
 * Callers build an easy handle on their own thread, queue it as a command and wake the driver
 * thread, which adds it, drives it and delivers the outcome. The libcurl callbacks fill the
 * outcome while the transfer runs. Abandoning delivers an aborted outcome at once and queues the
 * removal, so an atomic flag decides which side completes the transfer. The queue and the active
 * count live in shared state that the thread keeps alive for itself.
 */
#include "client/api/curl_driver.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "client/api/transfer_rules.hpp"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace hushmark::client {

// One request with what libcurl needs while it runs. The callbacks and the error buffer use raw
// pointers into this object, so it has to outlive its time on the multi handle; the driver's
// `running` map sees to that.
class CurlTransfer {
 public:
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // Filled by the callbacks on the driver thread. An abandoning caller leaves it alone and
  // delivers an outcome of its own.
  HttpOutcome outcome;
  std::unique_ptr<TransferCompletion> completion;
  std::atomic<bool> finished{false};
  // Driver-thread state of the exchange as libcurl runs it.
  std::size_t sends = 0;             // requests put on the wire (redirects count)
  bool answered_since_send = false;  // a status line came after the last one
  bool resend_refused = false;       // libcurl wanted to send the request again
  bool stopped_after_head = false;   // a failing answer, ended before its body

  ~CurlTransfer() {
    // The easy handle goes first because it still refers to the header list, which libcurl does
    // not copy.
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  // The first caller wins and delivers the outcome; later callers get false.
  bool finish(HttpOutcome result) {
    // The atomic exchange settles a race between an abandoning caller and the driver thread, so
    // the completion is moved out and called by one of them.
    if (finished.exchange(true)) return false;
    auto done = std::move(completion);
    if (done) done->complete(std::move(result));
    return true;
  }
};

// State used by both the callers and the driver thread. It is held by shared_ptr so that it
// survives a driver released on its own thread.
struct CurlDriver::Shared {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::pair<bool, std::shared_ptr<CurlTransfer>>> commands;  // true: add, false: remove
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> active{0};
  std::mutex active_mutex;  // pairs each change of `active` with its notification
  std::condition_variable active_changed;

  // Changing the count under the lock closes the gap between a waiter's check and its going to
  // sleep; otherwise the notification could fall into that gap and be missed.
  void change_active(auto change) {
    {
      std::lock_guard lock(active_mutex);
      change(active);
    }
    active_changed.notify_all();
  }
  void one_less() {
    change_active([](auto& count) { --count; });
  }
};

namespace {

// libcurl's global setup runs once per process; its result is kept so that later create calls
// report the same failure.
std::once_flag global_init_once;
CURLcode global_init_result = CURLE_OK;

// Returning fewer bytes than were given would make libcurl end the transfer with a write error.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<CurlTransfer*>(user);
  transfer->outcome.body.append(data, size * count);
  return size * count;
}

std::string_view trim_line(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Receives one header line per call and tells three kinds apart: a status line, the blank line
// ending a header block, and a name with its value. "Content-Type: text/html" is stored as
// "content-type" and "text/html"; a line without a colon is skipped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<CurlTransfer*>(user);
  auto& out = transfer->outcome;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer (after a redirect or an interim 1xx) replaces what came before.
    transfer->answered_since_send = true;
    out.headers.clear();
    out.headers_complete = false;
    out.status = 0;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      long code = 0;
      // Reads up to three digits after the first space: in "HTTP/1.1 404 Not Found" the space is
      // at index 8, so indexes 9 to 11 give 404.
      for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        code = code * 10 + (line[i] - '0');
      }
      out.status = code;
    }
    return size * count;
  }
  if (line == "\r\n" || line == "\n") {
    // The end of an interim 1xx block is not the end of the answer's headers, so the final status
    // line is still awaited.
    if (out.status < 200) return size * count;
    out.headers_complete = true;
    const bool has_location = std::any_of(out.headers.begin(), out.headers.end(),
                                          [](const auto& h) { return h.first == "location"; });
    if (stops_after_head(out.status, has_location)) {
      // Taking less than was given ends the transfer; what the caller needs is already here.
      transfer->stopped_after_head = true;
      return 0;
    }
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name(trim_line(line.substr(0, colon)));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  out.headers.emplace_back(std::move(name), std::string(trim_line(line.substr(colon + 1))));
  return size * count;
}

// libcurl calls this once a connection is ready and before the request goes out. A send after a
// redirect finds answered_since_send true, whereas a silent retry on a dropped connection finds it
// false; may_send decides from that and the number of earlier sends.
int before_send(void* user, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/,
                int /*local_port*/) {
  auto* transfer = static_cast<CurlTransfer*>(user);
  if (!may_send(transfer->sends, transfer->answered_since_send)) {
    transfer->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ++transfer->sends;
  // Cleared for the request now going out, until its own status line arrives.
  transfer->answered_since_send = false;
  return CURL_PREREQFUNC_OK;
}

HttpOutcome setup_failure(std::string text) {
  HttpOutcome outcome;
  outcome.transport_failed = true;
  outcome.error = std::move(text);
  return outcome;
}

}  // namespace

CurlDriver::CurlDriver(CurlSettings settings)
    : settings_(std::move(settings)), shared_(std::make_shared<Shared>()) {}

std::expected<std::shared_ptr<CurlDriver>, std::string> CurlDriver::create(CurlSettings settings) {
  std::call_once(global_init_once,
                 [] { global_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_init_result != CURLE_OK)
    return std::unexpected(std::string(curl_easy_strerror(global_init_result)));
  std::shared_ptr<CurlDriver> driver(new CurlDriver(std::move(settings)));
  // The multi handle has to exist before the thread starts, because run reads it at once.
  driver->shared_->multi = curl_multi_init();
  if (!driver->shared_->multi)
    return std::unexpected(std::string("the HTTP client could not be created"));
  try {
    driver->thread_ = std::thread(&CurlDriver::run, driver.get());
  } catch (const std::system_error& e) {
    // Set to null after the cleanup so that the destructor does not free the handle a second time.
    curl_multi_cleanup(driver->shared_->multi);
    driver->shared_->multi = nullptr;
    return std::unexpected(std::string(e.what()));
  }
  return driver;
}

CurlDriver::~CurlDriver() {
  // The flag is set before the wake-up so that the woken loop sees it and ends.
  shared_->stopping = true;
  wake();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Released from its own thread: the thread still uses the multi handle; let it be.
      thread_.detach();
      return;
    }
    thread_.join();
  }
  if (shared_->multi) curl_multi_cleanup(shared_->multi);
  shared_->multi = nullptr;
}

void CurlDriver::wake() {
  if (shared_->multi) curl_multi_wakeup(shared_->multi);
}

std::size_t CurlDriver::active_transfers() const {
  return shared_->active.load();
}

bool CurlDriver::wait_for_active_transfers(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->active_mutex);
  return shared_->active_changed.wait_for(lock, limit, [&] { return shared_->active.load() == n; });
}

// Works on the caller's thread, touching just the new easy handle, which the multi handle does not
// know yet. A setup failure is delivered through the completion and null is returned.
std::shared_ptr<CurlTransfer> CurlDriver::start(HttpRequest request,
                                                std::unique_ptr<TransferCompletion> completion) {
  auto transfer = std::make_shared<CurlTransfer>();
  transfer->completion = std::move(completion);
  CURL* easy = curl_easy_init();
  if (!easy) {
    transfer->finish(setup_failure("the request could not be built"));
    return nullptr;
  }
  transfer->easy = easy;
  const auto& s = settings_;
  bool ok = true;
  // Failures are collected in `ok` and checked once after the last option. The values pass through
  // C variable arguments, hence the long constants and casts.
  auto set = [&](CURLoption option, auto value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) ok = false;
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_ERRORBUFFER, transfer->error_buffer);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, s.user_agent.c_str());
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(s.request_timeout.count()));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, transfer.get());
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, transfer.get());
  set(CURLOPT_PREREQFUNCTION, &before_send);
  set(CURLOPT_PREREQDATA, transfer.get());
  // A kept-alive connection idle for a second or more is closed rather than reused (the
  // setting counts whole seconds): a service may have dropped it meanwhile.
  set(CURLOPT_MAXAGE_CONN, 0L);
  if (needs_fresh_connection(request.method)) set(CURLOPT_FRESH_CONNECT, 1L);
  // The proxy is always set explicitly: an empty text keeps libcurl from reading the
  // environment by its own rules.
  const std::string proxy = s.proxies.proxy_for(request.url);
  set(CURLOPT_PROXY, proxy.c_str());
  if (!s.proxies.disabled && s.proxies.no_proxy) set(CURLOPT_NOPROXY, s.proxies.no_proxy->c_str());
  if (s.ca_file) set(CURLOPT_CAINFO, s.ca_file->c_str());
  if (s.ca_dir) set(CURLOPT_CAPATH, s.ca_dir->c_str());

  bool has_content_type = false;
  for (const auto& line : request.headers) {
    // 13 is the length of "content-type:", compared without regard to case.
    if (line.size() >= 13 &&
        std::equal(line.begin(), line.begin() + 13, "content-type:", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      has_content_type = true;
    transfer->header_list = curl_slist_append(transfer->header_list, line.c_str());
  }
  if (request.method == HttpRequest::Method::Post) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    // libcurl would otherwise label every POST as a form.
    if (!has_content_type)
      transfer->header_list = curl_slist_append(transfer->header_list, "Content-Type:");
    // An empty Expect header keeps libcurl from asking for a 100 Continue and waiting for it
    // before sending a larger body.
    transfer->header_list = curl_slist_append(transfer->header_list, "Expect:");
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  // Set after the last append, since the first append changes the list pointer from null.
  if (transfer->header_list) set(CURLOPT_HTTPHEADER, transfer->header_list);
  if (!ok) {
    transfer->finish(setup_failure("the request could not be built"));
    return nullptr;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->commands.emplace_back(true, transfer);
    // Counted while the queue is still locked. Otherwise the driver thread could take the command
    // and count it down first, wrapping the unsigned count below zero.
    shared_->change_active([](auto& count) { ++count; });
  }
  wake();
  return transfer;
}

// The waiter gets its outcome before the transfer leaves the multi handle. The removal is queued
// because that handle is worked on by the driver thread; if the transfer has already finished,
// nothing is queued.
void CurlDriver::abandon(const std::shared_ptr<CurlTransfer>& transfer) {
  HttpOutcome aborted;
  aborted.aborted = true;
  aborted.transport_failed = true;
  aborted.error = "the request was abandoned";
  if (!transfer->finish(std::move(aborted))) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->commands.emplace_back(false, transfer);
  }
  wake();
}

void CurlDriver::run() {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), "hushmark-http");
#endif
  // From here on the loop uses this copy and not the driver object, which may be destroyed on this
  // very thread by a completion.
  auto shared = shared_;
  CURLM* multi = shared->multi;
  std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> running;

  auto take_off = [&](const std::shared_ptr<CurlTransfer>& t) {
    // The erase result guards the count: a removal that arrives after the transfer has completed
    // finds nothing and does not count down again.
    if (running.erase(t->easy) > 0) {
      curl_multi_remove_handle(multi, t->easy);
      shared->one_less();
    }
  };

  while (!shared->stopping) {
    std::deque<std::pair<bool, std::shared_ptr<CurlTransfer>>> commands;
    {
      std::lock_guard lock(shared->mutex);
      // Swapping the queue out keeps the lock short, and callers can queue more while these
      // commands are handled.
      commands.swap(shared->commands);
    }
    for (auto& [add, transfer] : commands) {
      if (add) {
        // The removal queued by abandon follows later and finds nothing in `running`.
        if (transfer->finished) {
          shared->one_less();  // abandoned before it got on the handle
          continue;
        }
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
          shared->one_less();
          transfer->finish(setup_failure("the request could not be started"));
          continue;
        }
        running.emplace(transfer->easy, transfer);
      } else {
        take_off(transfer);
      }
    }

    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = running.find(msg->easy_handle);
      if (it == running.end()) continue;
      // This copy keeps the transfer alive when take_off erases the map entry.
      auto transfer = it->second;
      // Read before take_off, because removing the easy handle invalidates the message.
      const CURLcode code = msg->data.result;
      // Taken off and counted down before the outcome is delivered, so a resumed waiter no longer
      // sees this transfer as active.
      take_off(transfer);
      HttpOutcome outcome = std::move(transfer->outcome);
      // A transfer that on_header cut short ends with an error code too, but its status and
      // headers are complete, so it counts as an answer.
      if (code != CURLE_OK && !transfer->stopped_after_head) {
        // A redirect being followed when the transfer failed: the request that went out last
        // got no answer, so the redirect's own status is no answer either.
        const bool followed_redirect =
            outcome.status >= 300 && outcome.status <= 399 &&
            std::any_of(outcome.headers.begin(), outcome.headers.end(),
                        [](const auto& h) { return h.first == "location"; });
        if (followed_redirect) {
          outcome.status = 0;
          outcome.headers_complete = false;
          outcome.headers.clear();
        }
        outcome.transport_failed = true;
        if (transfer->resend_refused)
          outcome.error = "the connection closed before an answer (the request is not sent again)";
        else
          outcome.error = transfer->error_buffer[0] ? std::string(transfer->error_buffer)
                                                    : std::string(curl_easy_strerror(code));
      }
      // If the transfer was abandoned meanwhile, finish returns false and this outcome is dropped.
      transfer->finish(std::move(outcome));
    }
    // Sleeps for up to 1000 ms; socket activity or a wake-up ends it sooner. A wake-up sent before
    // the poll begins makes it return at once.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  // Transfers still open at shutdown are failed so that their waiters do not hang, and removed so
  // that the multi handle can be cleaned up afterwards.
  for (auto& [easy, transfer] : running) {
    curl_multi_remove_handle(multi, easy);
    transfer->finish(setup_failure("the HTTP client was shut down"));
  }
  running.clear();
  {
    // Additions queued after the last swap never reached the multi handle, but their waiters need
    // an outcome as well.
    std::lock_guard lock(shared->mutex);
    for (auto& [add, transfer] : shared->commands)
      if (add) transfer->finish(setup_failure("the HTTP client was shut down"));
    shared->commands.clear();
  }
  // One reset covers both the running and the queued transfers, and releases a waiter that waits
  // for zero.
  shared->change_active([](auto& count) { count = 0; });
}

}  // namespace hushmark::client
