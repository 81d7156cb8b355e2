#include "src/lib/module_entry.hpp"

#include <atomic>
#include <string>

#include "client/auth/service_client.hpp"
#include "client/core/log.hpp"
#include "platform/text.hpp"
#include "src/filter/filter_source_info.hpp"
#include "src/filter/video_sync/video_sync.hpp"
#include "src/lib/guard.hpp"
#include "src/lib/locale.hpp"
#include "src/lib/obs_logger.hpp"
#include "src/plugin/plugin_context_cell.hpp"
#include "src/plugin/runtime_slot.hpp"
#include "version/module_version.hpp"

namespace hushmark::obs {
namespace {

constexpr const char* kSourceLoadSignal = "source_load";
constexpr const char* kTarget = "obs_hushmark";

std::atomic<obs_module_t*> g_module{nullptr};
std::atomic<bool> g_source_load{false};

}  // namespace

void set_module_pointer(obs_module_t* module) noexcept {
  g_module.store(module, std::memory_order_release);
}

obs_module_t* module_pointer() noexcept {
  return g_module.load(std::memory_order_acquire);
}

bool module_load() noexcept {
  return guarded_call(
      [] {
        install_obs_logger();
        // Set even when OBS gives no signal handler: a later load does not try again.
        if (!g_source_load.exchange(true)) {
          if (signal_handler_t* signals = obs_get_signal_handler())
            signal_handler_connect(signals, kSourceLoadSignal, &on_source_load, nullptr);
        }
        const obs_source_info info = filter_source_info();
        obs_register_source_s(&info, kFilterSourceInfoSize);
        log_info(kTarget, "version {} loaded", kModuleVersion);
        return true;
      },
      false);
}

void module_unload() noexcept {
  guarded_call([] {
    if (g_source_load.exchange(false)) {
      if (signal_handler_t* signals = obs_get_signal_handler())
        signal_handler_disconnect(signals, kSourceLoadSignal, &on_source_load, nullptr);
    }
    // The context (its handle, the shared record, the update slot) stays; its run time goes.
    shutdown_runtime_slot(kUnloadLimit);
  });
}

void module_set_locale(const char* locale) noexcept {
  guarded_call([&] {
    const bool english =
        locale == nullptr || english_site_for_locale(platform::repair_utf8(locale));
    english_site.store(english);
    // Never builds the context; once the run time has been shut down the service client is
    // left alone, since its tasks are gone with it.
    if (const PluginContext* context = built_plugin_context();
        context != nullptr && context->present() && context->runtime->lock() != nullptr)
      context->shared->service_client->set_english_site(english);
    replace_locale_lookup(module_pointer(), locale);
  });
}

void module_free_locale() noexcept {
  guarded_call([] { free_locale_lookups(); });
}

bool module_get_string(const char* key, const char** out) noexcept {
  lookup_t* lookup = current_locale_lookup();
  if (lookup == nullptr || key == nullptr || out == nullptr) return false;
  return text_lookup_getstr(lookup, key, out);
}

}  // namespace hushmark::obs
