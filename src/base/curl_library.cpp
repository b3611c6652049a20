/*
 * Binds libcurl at run time and keeps the outcome for the life of the process. The first
 * curl_library() call runs load(), which opens the library, fills the table of function pointers
 * through find() and then initialises libcurl. Success and failure are both kept, so a failed load
 * is not tried again and later callers get the same reason.
 */
#include "base/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace brevaan {

namespace {

struct Loaded {
  CurlLibrary library{};
  bool ok = false;
  std::string why;
};

// F is deduced from the table's field, so the cast gives the signature curl.h declares. Only the
// first missing name is kept in `why`.
template <class F>
bool find(void* handle, const char* name, F& out, std::string& why) {
  out = reinterpret_cast<F>(::dlsym(handle, name));
  if (!out && why.empty()) why = std::string("libcurl lacks ") + name;
  return out != nullptr;
}

Loaded load() {
  Loaded l;
  // The soname the build linked against; never unloaded.
  void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = ::dlerror();
    l.why = std::string("libcurl could not be loaded: ") + (e ? e : "unknown error");
    return l;
  }
  CurlLibrary& c = l.library;
  bool ok = find(h, "curl_global_init", c.global_init, l.why);
  // find() stands left of && so that the lookup still runs after an earlier one failed.
  ok = find(h, "curl_easy_init", c.easy_init, l.why) && ok;
  ok = find(h, "curl_easy_setopt", c.easy_setopt, l.why) && ok;
  ok = find(h, "curl_easy_perform", c.easy_perform, l.why) && ok;
  ok = find(h, "curl_easy_cleanup", c.easy_cleanup, l.why) && ok;
  ok = find(h, "curl_easy_getinfo", c.easy_getinfo, l.why) && ok;
  ok = find(h, "curl_easy_strerror", c.easy_strerror, l.why) && ok;
  ok = find(h, "curl_slist_append", c.slist_append, l.why) && ok;
  ok = find(h, "curl_slist_free_all", c.slist_free_all, l.why) && ok;
  ok = find(h, "curl_url", c.url, l.why) && ok;
  ok = find(h, "curl_url_cleanup", c.url_cleanup, l.why) && ok;
  ok = find(h, "curl_url_set", c.url_set, l.why) && ok;
  ok = find(h, "curl_url_get", c.url_get, l.why) && ok;
  ok = find(h, "curl_free", c.free, l.why) && ok;
  if (!ok) return l;
  if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.why = "libcurl could not be initialised";
    return l;
  }
  l.ok = true;
  return l;
}

}  // namespace

const CurlLibrary* curl_library(std::string* why) {
  static std::once_flag once;
  static Loaded loaded;
  // Concurrent first callers wait here; afterwards `loaded` is only read, so it needs no lock.
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok) {
    if (why) *why = loaded.why;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace brevaan
