#pragma once
// A source host whose answers the test sets and which counts every question it is asked, so a
// test can tell which of the filter's questions a decision needed. Answers and counters may be
// read and set from any thread while a session asks.

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "client/session/source_host.hpp"

namespace hushmark::testing {

class RecordingHost final : public client::SourceHost {
 public:
  struct Questions {
    int filter_enabled = 0;
    int parent_muted = 0;
    int parent_on_air = 0;
    int parent_name = 0;
    int refresh_properties = 0;
    friend bool operator==(const Questions&, const Questions&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Questions& q) {
      return os << "{filter_enabled " << q.filter_enabled << ", parent_muted " << q.parent_muted
                << ", parent_on_air " << q.parent_on_air << ", parent_name " << q.parent_name
                << ", refresh_properties " << q.refresh_properties << "}";
    }
  };

  bool filter_enabled() override {
    ++filter_enabled_asked_;
    return enabled.load();
  }
  bool parent_muted() override {
    ++parent_muted_asked_;
    return muted.load();
  }
  bool parent_on_air() override {
    ++parent_on_air_asked_;
    return on_air.load();
  }
  std::string parent_name() override {
    ++parent_name_asked_;
    std::lock_guard lock(name_mutex_);
    return name_;
  }
  void refresh_properties() override { ++refresh_properties_asked_; }

  void set_name(std::string name) {
    std::lock_guard lock(name_mutex_);
    name_ = std::move(name);
  }

  Questions asked() const {
    return {filter_enabled_asked_.load(), parent_muted_asked_.load(), parent_on_air_asked_.load(),
            parent_name_asked_.load(), refresh_properties_asked_.load()};
  }

  // The answers: an enabled filter on a parent that is audible and on air.
  std::atomic<bool> enabled{true};
  std::atomic<bool> muted{false};
  std::atomic<bool> on_air{true};

 private:
  std::atomic<int> filter_enabled_asked_{0};
  std::atomic<int> parent_muted_asked_{0};
  std::atomic<int> parent_on_air_asked_{0};
  std::atomic<int> parent_name_asked_{0};
  std::atomic<int> refresh_properties_asked_{0};
  std::mutex name_mutex_;
  std::string name_ = "Mic";
};

}  // namespace hushmark::testing
