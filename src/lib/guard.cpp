/*
 * Logs one fixed line for both guarded_call overloads, without the exception's details.
 */
#include "src/lib/guard.hpp"

#include "client/core/log.hpp"

namespace hushmark::obs {

void report_internal_error() noexcept {
  log_error("obs_hushmark::filter", "internal error in a filter callback");
}

}  // namespace hushmark::obs
