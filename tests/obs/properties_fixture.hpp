#pragma once
// What the properties tests share: the client's account and session types by their short
// names, and the repository's texts as libobs loads them for the module, English before each
// test.

#include <chrono>

#include <gtest/gtest.h>

#include "client/auth/account_state.hpp"
#include "client/session/session_status.hpp"
#include "src/lib/locale.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::obs::properties_test {

using namespace std::chrono_literals;
using client::AccountState;
using client::HaltReason;
using client::Plan;
using client::Problem;
using client::SessionStatus;
using client::SignOutReason;

// Makes the texts of one of the repository's locale files the current ones.
inline void use_locale(const char* locale) {
  replace_locale_lookup(::hushmark::testing::ObsHost::get().data_module(), locale);
}

// A fixture (on Base's own) whose tests see the English texts.
template <class Base = ::testing::Test>
class PropertiesTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    use_locale("en-US");
  }
};

}  // namespace hushmark::obs::properties_test
