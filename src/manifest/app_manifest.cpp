/*
 * Builds the application manifest from constants on a thread with a large stack and hands it to
 * the caller. build_manifest_on_thread() passes the build to run_on_context_thread(), which waits
 * for the thread, and take_manifest_or_exit() then unwraps the result or ends the process. A
 * failure crosses the thread boundary as data in ContextThreadOutcome, not as an exception. The
 * manifest refers to the asset table by pointer, so the table must outlive it.
 */
#include "manifest/app_manifest.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace brevaan::manifest {

std::string SemanticVersion::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  uint64_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Tested before the multiplication so that it cannot wrap: a part of at most
      // 1844674407370955160 still fits after times ten plus 9.
      if (parts[i] > (UINT64_MAX - 9) / 10) return std::nullopt;
      parts[i] = parts[i] * 10 + uint64_t(text[at] - '0');
      ++at;
    }
    // Refuses an empty part ("1..2") and a leading zero ("01.2.3"); a single "0", as in "0.5.0",
    // passes.
    if (at == start || (at - start > 1 && text[start] == '0')) return std::nullopt;
  }
  // Anything after the third part, such as "-beta" in "1.2.3-beta", makes the whole text invalid.
  if (at != text.size()) return std::nullopt;
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

const WindowSettings& AppManifest::main_window() const {
  for (const auto& w : windows) {
    if (w.label == "main") return w;
  }
  // Without a "main" label the first window stands in. The list must not be empty, since front()
  // has no fallback.
  return windows.front();
}

AppManifest build_app_context(const AssetTable& assets) {
  AppManifest m;
  m.identity = Identity{std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};

  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  main.title = std::string(kProductName);
  main.width = 1280;
  main.height = 800;
  main.min_width = 1024;
  main.min_height = 680;
  m.windows.push_back(std::move(main));

  m.security.csp = std::string(kContentSecurityPolicy);

  m.build.frontend_dist = "../dist";
  m.build.dev_url = "http://localhost:1420";

  m.bundle.active = true;
  m.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  m.bundle.webview_install_mode = "download_bootstrapper_silent";

  m.plugin_settings = json::Value::object({});
  m.assets = &assets;
  m.default_window_icon = &default_window_icon();

  // Both texts are constants of this file; parsing them cannot fail.
  m.package = PackageInfo{std::string(kProductName), *SemanticVersion::parse(kVersion), "you",
                          "Offline Brevaan Administration Tool", "brevaan"};
  m.access = build_main_capability();
  return m;
}

AppManifest context_thread_main(const AssetTable& assets) { return build_app_context(assets); }

namespace {

// Lives on the stack of run_on_context_thread(); the pointer to the body stays valid because that
// function joins the thread before it returns.
struct ThreadJob {
  const std::function<AppManifest()>* body;
  ContextThreadOutcome outcome;
};

void* thread_entry(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // An exception leaving a thread's start function would terminate the process, so both handlers
  // turn it into an outcome.
  try {
    job->outcome.manifest = (*job->body)();
  } catch (const std::exception& e) {
    job->outcome.failure = ContextThreadFailure::BodyFailed;
    job->outcome.detail = e.what();
  } catch (...) {
    job->outcome.failure = ContextThreadFailure::BodyFailed;
    job->outcome.detail = "unknown failure";
  }
  return nullptr;
}

}  // namespace

ContextThreadOutcome run_on_context_thread(const std::function<AppManifest()>& body) {
  ThreadJob job{&body, {}};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return {std::nullopt, ContextThreadFailure::ThreadNotCreated, "pthread_attr_init failed"};
  }
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
  if (rc == 0) rc = pthread_create(&thread, &attr, &thread_entry, &job);
  // Released before rc is examined, so both results free the attributes; a thread already created
  // is not affected.
  pthread_attr_destroy(&attr);
  if (rc != 0) return {std::nullopt, ContextThreadFailure::ThreadNotCreated, "error code " + std::to_string(rc)};
  pthread_join(thread, nullptr);
  // A member of a local is not moved implicitly; without std::move the whole manifest would be
  // copied.
  return std::move(job.outcome);
}

AppManifest build_manifest_on_thread(const AssetTable& assets) {
  return take_manifest_or_exit(
      run_on_context_thread([&assets] { return context_thread_main(assets); }));
}

AppManifest take_manifest_or_exit(ContextThreadOutcome outcome) {
  switch (outcome.failure) {
    case ContextThreadFailure::None:
      // Failure None implies a stored manifest: thread_entry() changes the failure whenever the
      // body throws.
      return std::move(*outcome.manifest);
    case ContextThreadFailure::ThreadNotCreated:
      std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", outcome.detail.c_str());
      break;
    case ContextThreadFailure::BodyFailed:
      std::fprintf(stderr, "failed to create the application context: %s\n", outcome.detail.c_str());
      break;
  }
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace brevaan::manifest
