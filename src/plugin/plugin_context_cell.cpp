#include "src/plugin/plugin_context_cell.hpp"

namespace hushmark::obs {

const PluginContext& PluginContextCell::force(const std::function<PluginContext()>& build) {
  if (const PluginContext* context = built()) return *context;
  std::lock_guard lock(mutex_);
  if (!context_) {
    context_.emplace(build());
    built_.store(&*context_, std::memory_order_release);
  }
  return *context_;
}

namespace {

PluginContextCell& process_cell() {
  // Allocated once and deliberately never deleted (see plugin_context()).
  static PluginContextCell* const cell = new PluginContextCell();
  return *cell;
}

}  // namespace

const PluginContext& plugin_context() {
  return process_cell().force([] { return init_plugin_context(); });
}

const PluginContext* built_plugin_context() noexcept {
  return process_cell().built();
}

}  // namespace hushmark::obs
