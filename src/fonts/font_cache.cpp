#include "fonts/font_cache.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/network_endpoints.h"

namespace brevaan::pdf {

namespace fs = std::filesystem;

namespace {

// One lock per font id, so two fetches of one font never run at once.
std::mutex& font_lock(std::string_view id) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;
  std::lock_guard<std::mutex> g(guard);
  auto it = locks.find(id);
  if (it == locks.end()) it = locks.emplace(std::string(id), std::make_unique<std::mutex>()).first;
  return *it->second;
}

// HarfBuzz and its subsetter, loaded when a font is first checked or
// instanced rather than when a program starts (they bring FreeType, GLib,
// libpng and more, which no run without a chosen font needs).
#define BREVAAN_HARFBUZZ_FUNCTIONS(X) \
  X(hb_blob_create) \
  X(hb_blob_destroy) \
  X(hb_blob_get_data) \
  X(hb_face_create) \
  X(hb_face_destroy) \
  X(hb_face_get_glyph_count) \
  X(hb_face_reference_blob) \
  X(hb_font_create) \
  X(hb_font_destroy) \
  X(hb_font_get_nominal_glyph) \
  X(hb_ot_var_has_data) \
  X(hb_ot_var_get_axis_count) \
  X(hb_ot_var_get_axis_infos) \
  X(hb_set_clear) \
  X(hb_set_invert) \
  X(hb_subset_input_create_or_fail) \
  X(hb_subset_input_destroy) \
  X(hb_subset_input_set) \
  X(hb_subset_input_set_flags) \
  X(hb_subset_input_pin_axis_location) \
  X(hb_subset_input_pin_axis_to_default) \
  X(hb_subset_or_fail)

struct HarfBuzz {
#define BREVAAN_HARFBUZZ_POINTER(name) decltype(&::name) name = nullptr;
  BREVAAN_HARFBUZZ_FUNCTIONS(BREVAAN_HARFBUZZ_POINTER)
#undef BREVAAN_HARFBUZZ_POINTER
};

// nullptr when the libraries cannot be loaded; `why` then says why.
const HarfBuzz* harfbuzz(std::string* why = nullptr) {
  static std::once_flag once;
  static HarfBuzz library;
  static std::string failure;
  std::call_once(once, [] {
    // The subsetter's soname; HarfBuzz itself comes with it.
    void* h = ::dlopen("libharfbuzz-subset.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = ::dlerror();
      failure = std::string("HarfBuzz could not be loaded: ") + (e ? e : "unknown error");
      return;
    }
    HarfBuzz found;
#define BREVAAN_HARFBUZZ_FIND(name)                                   \
  found.name = reinterpret_cast<decltype(found.name)>(::dlsym(h, #name)); \
  if (!found.name && failure.empty()) failure = "HarfBuzz lacks " #name;
    BREVAAN_HARFBUZZ_FUNCTIONS(BREVAAN_HARFBUZZ_FIND)
#undef BREVAAN_HARFBUZZ_FIND
    if (failure.empty()) library = found;
  });
  if (!failure.empty()) {
    if (why) *why = failure;
    return nullptr;
  }
  return &library;
}
#undef BREVAAN_HARFBUZZ_FUNCTIONS

struct Face {
  const HarfBuzz& hb;
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  Face(const HarfBuzz& library, std::string_view bytes) : hb(library) {
    blob = hb.hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr);
    face = hb.hb_face_create(blob, 0);
  }
  ~Face() {
    hb.hb_face_destroy(face);
    hb.hb_blob_destroy(blob);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

using base::errno_text;

constexpr const char* kNotCachedPrefix = "Font not cached? Run ensure_invoice_font_cached first. Read error: ";
constexpr const char* kCreateFailedPrefix = "Could not create font cache dir: ";

// What the cache refuses to read, in the user's words. A folder or file in
// the cache is only ever one this program made: anything else (a link, a
// named pipe, a file beyond the size limit) is left alone and named.
std::string not_a_folder_text(const char* folder) {
  return std::string("De map ") + folder +
         " in de gegevensmap is geen gewone map; lettertypen worden daar niet gelezen of opgeslagen.";
}
std::string refused_file_text(const std::string& name, int error) {
  const std::string what = error == EFBIG ? " is groter dan 16 MB" : " is geen gewoon bestand";
  return "Het lettertypebestand fonts/invoice/" + name + what +
         "; verwijder het, dan wordt het lettertype opnieuw gedownload.";
}
bool refused_file(int error) { return error == EFBIG || error == ELOOP || error == EINVAL || error == EISDIR; }

// The cache folder, reached from the data folder through opened handles:
// neither fonts/ nor fonts/invoice is followed when it is a link, so nothing
// is read or written outside the data folder. With `create` the missing
// folders are made.
Result<base::Fd> open_cache_folder(const fs::path& data_folder, bool create) {
  const std::string failed = create ? kCreateFailedPrefix : kNotCachedPrefix;
  if (create) {
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    if (ec) return Error{failed + ec.message()};
  }
  base::Fd data(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data.valid()) return Error{failed + errno_text(errno)};
  base::Fd fonts = base::open_folder_at(data.get(), "fonts", create);
  if (!fonts.valid()) return Error{base::is_not_a_folder(errno) ? not_a_folder_text("fonts") : failed + errno_text(errno)};
  base::Fd cache = base::open_folder_at(fonts.get(), "invoice", create);
  if (!cache.valid())
    return Error{base::is_not_a_folder(errno) ? not_a_folder_text("fonts/invoice") : failed + errno_text(errno)};
  return cache;
}

// A cache file: a regular file, never through a link, never waiting on a
// named pipe, and refused from its size beyond the download limit before
// anything is read. 0 or the errno (EFBIG for the size).
int read_cache_file(int dir, const std::string& name, std::string& out) {
  return base::read_regular_file_at(dir, name.c_str(), out, kFontSizeLimit);
}

// Writes through a temporary file of this write's own beside `name` in the
// cache folder, then renames it over `name`.
Status write_through_temp(int dir, const std::string& name, std::string_view bytes, const char* write_text,
                          const char* rename_text) {
  const std::string temp = name + ".part-" + clock::new_uuid().substr(0, 8);
  auto fault = base::write_through_temp(base::TempFileWrite{dir, temp, name}, bytes);
  if (!fault) return ok_status();
  return Error{std::string(fault->step == base::TempFileFault::Rename ? rename_text : write_text) +
               errno_text(fault->error)};
}

Status fetch_font_file(const std::string& address, int dir, const std::string& name) {
  http::Request req;
  req.url = address;
  req.connect_timeout_ms = 10'000;
  req.timeout_ms = 60'000;
  req.max_body = kFontSizeLimit;
  auto r = http::send(req);
  if (!r) return Error{"Failed to download font from " + address + ": " + r.error()};
  if (r->status >= 400)
    return Error{"Failed to download font from " + address + ": HTTP status " + std::to_string(r->status)};
  if (r->too_large)
    return Error{"Font at " + address + " exceeds the " + std::to_string(kFontSizeLimit) + " byte limit."};
  if (!is_usable_font(r->body))
    return Error{"Download from " + address + " is not a font file (" + std::to_string(r->body.size()) +
                 " bytes)."};
  return write_through_temp(dir, name, r->body, "Failed to write cached font: ", "Failed to finalise cached font: ");
}

// What a cache file was when it was read: a file replaced (a new download,
// a repair) or written again has another identity, size or time. An absent
// file (or one that is not a regular file) has size -1.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_at(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return Stamp{};
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The cache folder by its identity, so two paths to one folder share what
// was read there.
std::string folder_key(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
}

// What earlier reads of the cache found, kept while its files stay as they
// were: every export of a company with a chosen font checks and reads the
// same few megabytes of font files, which only change with a new download.
struct CacheMemo {
  std::mutex mu;
  struct Usable {
    Stamp stamp;
    bool variable = false;  // its static instances were there too
  };
  std::map<std::string, Usable> usable;  // folder key + file name
  struct Faces {
    std::vector<std::pair<std::string, Stamp>> files;  // every file the faces were read from or looked for
    std::vector<FontBytes> faces;
  };
  std::map<std::string, Faces> faces;  // folder key + font id
};

CacheMemo& cache_memo() {
  static CacheMemo memo;
  return memo;
}

// Writes the static instances of a cached variable font that are missing.
// A failure leaves the variable file to be used as it is.
void ensure_instances(int dir, const std::string& cache_name, std::string_view bytes) {
  if (!is_variable_font(bytes)) return;
  for (int weight : kInstanceWeights) {
    const std::string target = invoice_font_instance_name(cache_name, weight);
    struct stat st {};
    if (::fstatat(dir, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    auto instance = make_static_instance(bytes, weight);
    if (!instance) {
      std::fprintf(stderr, "[Fonts] no static instance %d of %s: %s\n", weight, cache_name.c_str(),
                   instance.error().c_str());
      continue;
    }
    auto w = write_through_temp(dir, target, *instance, "Failed to write cached font: ",
                                "Failed to finalise cached font: ");
    if (!w) std::fprintf(stderr, "[Fonts] %s\n", w.error().c_str());
  }
}

// The cached file was found usable as it is now, and a variable one still
// has its static instances.
bool known_usable(int dir, const std::string& key, const std::string& name, const Stamp& stamp) {
  CacheMemo::Usable known;
  {
    std::lock_guard<std::mutex> g(cache_memo().mu);
    auto it = cache_memo().usable.find(key);
    if (it == cache_memo().usable.end()) return false;
    known = it->second;
  }
  if (stamp.size < 0 || !(known.stamp == stamp)) return false;
  if (!known.variable) return true;
  for (int weight : kInstanceWeights) {
    if (stamp_at(dir, invoice_font_instance_name(name, weight)).size < 0) return false;
  }
  return true;
}

}  // namespace

const InvoiceFont* find_invoice_font(std::string_view id) {
  for (const InvoiceFont& f : invoice_fonts())
    if (f.id == id) return &f;
  return nullptr;
}

std::string font_repository_root() {
  std::string root = network_endpoints().font_repository_url;
  if (root.empty()) root = kDefaultFontRepositoryUrl;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

fs::path invoice_font_cache_dir(const fs::path& data_folder) { return data_folder / "fonts" / "invoice"; }

std::string invoice_font_cache_name(std::string_view id, size_t n) {
  std::string name(id);
  if (n > 0) name += "-" + std::to_string(n);
  return name + ".ttf";
}

fs::path invoice_font_cache_path(const fs::path& data_folder, std::string_view id, size_t n) {
  return invoice_font_cache_dir(data_folder) / invoice_font_cache_name(id, n);
}

std::string invoice_font_instance_name(std::string_view cache_name, int weight) {
  std::string_view stem = cache_name.substr(0, cache_name.rfind(".ttf"));
  return std::string(stem) + ".w" + std::to_string(weight) + ".ttf";
}

bool has_font_signature(std::string_view b) {
  if (b.size() < 4) return false;
  std::string_view sig = b.substr(0, 4);
  return sig == std::string_view("\x00\x01\x00\x00", 4) || sig == "true" || sig == "OTTO" || sig == "ttcf";
}

bool is_usable_font(std::string_view bytes) {
  if (!has_font_signature(bytes)) return false;
  const HarfBuzz* hb = harfbuzz();
  if (!hb) return false;
  Face f(*hb, bytes);
  // A face whose table directory or glyph tables do not parse has no glyphs.
  if (hb->hb_face_get_glyph_count(f.face) == 0) return false;
  hb_font_t* font = hb->hb_font_create(f.face);
  hb_codepoint_t glyph = 0;
  bool has_a = hb->hb_font_get_nominal_glyph(font, 'a', &glyph) || hb->hb_font_get_nominal_glyph(font, '0', &glyph);
  hb->hb_font_destroy(font);
  return has_a;
}

bool is_variable_font(std::string_view bytes) {
  const HarfBuzz* hb = harfbuzz();
  if (!hb) return false;
  Face f(*hb, bytes);
  return hb->hb_ot_var_has_data(f.face) && hb->hb_ot_var_get_axis_count(f.face) > 0;
}

Result<std::string> make_static_instance(std::string_view font_bytes, int weight) {
  std::string why;
  const HarfBuzz* hb = harfbuzz(&why);
  if (!hb) return Error{std::move(why)};
  Face f(*hb, font_bytes);
  std::unique_ptr<hb_subset_input_t, decltype(hb->hb_subset_input_destroy)> input(hb->hb_subset_input_create_or_fail(),
                                                                                   hb->hb_subset_input_destroy);
  if (!input) return Error{std::string("out of memory")};
  // Keep every character, name, language, feature and script.
  for (hb_subset_sets_t set : {HB_SUBSET_SETS_UNICODE, HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID,
                               HB_SUBSET_SETS_LAYOUT_FEATURE_TAG, HB_SUBSET_SETS_LAYOUT_SCRIPT_TAG}) {
    hb_set_t* s = hb->hb_subset_input_set(input.get(), set);
    hb->hb_set_clear(s);
    hb->hb_set_invert(s);
  }
  hb->hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_GLYPH_NAMES |
                                             HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES);
  unsigned count = hb->hb_ot_var_get_axis_count(f.face);
  std::vector<hb_ot_var_axis_info_t> axes(count);
  hb->hb_ot_var_get_axis_infos(f.face, 0, &count, axes.data());
  for (unsigned i = 0; i < count; ++i) {
    const hb_ot_var_axis_info_t& a = axes[i];
    bool pinned;
    if (a.tag == HB_TAG('w', 'g', 'h', 't')) {
      float v = std::clamp(static_cast<float>(weight), a.min_value, a.max_value);
      pinned = hb->hb_subset_input_pin_axis_location(input.get(), f.face, a.tag, v);
    } else {
      pinned = hb->hb_subset_input_pin_axis_to_default(input.get(), f.face, a.tag);
    }
    if (!pinned) return Error{std::string("an axis could not be pinned")};
  }
  hb_face_t* out = hb->hb_subset_or_fail(f.face, input.get());
  if (!out) return Error{std::string("the instance could not be made")};
  hb_blob_t* blob = hb->hb_face_reference_blob(out);
  unsigned len = 0;
  const char* data = hb->hb_blob_get_data(blob, &len);
  std::string bytes(data ? data : "", data ? len : 0);
  hb->hb_blob_destroy(blob);
  hb->hb_face_destroy(out);
  if (!is_usable_font(bytes)) return Error{std::string("the instance is not a usable font")};
  return bytes;
}

Status download_invoice_font(const fs::path& data_folder, std::string_view id) {
  const InvoiceFont* font = find_invoice_font(id);
  if (!font) return Error{"Unknown font id: " + std::string(id)};
  auto dir = open_cache_folder(data_folder, true);
  if (!dir) return std::move(dir).take_error();

  std::lock_guard<std::mutex> one_fetch(font_lock(id));
  for (size_t n = 0; n < font->files.size(); ++n) {
    const std::string name = invoice_font_cache_name(id, n);
    struct stat st {};
    if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const std::string key = folder_key(dir->get()) + name;
      const Stamp stamp = stamp_at(dir->get(), name);
      if (known_usable(dir->get(), key, name, stamp)) continue;
      std::string bytes;
      const int e = read_cache_file(dir->get(), name, bytes);
      if (refused_file(e)) return Error{refused_file_text(name, e)};
      if (e == 0 && is_usable_font(bytes)) {
        ensure_instances(dir->get(), name, bytes);
        if (stamp.size >= 0 && stamp == stamp_at(dir->get(), name)) {
          std::lock_guard<std::mutex> g(cache_memo().mu);
          cache_memo().usable[key] = CacheMemo::Usable{stamp, is_variable_font(bytes)};
        }
        continue;
      }
      // A damaged cache file would make every document fall back quietly:
      // remove it, with its instances, and fetch it again.
      std::fprintf(stderr, "[Fonts] cached font %s is damaged; fetching it again\n", name.c_str());
      ::unlinkat(dir->get(), name.c_str(), 0);
      for (int weight : kInstanceWeights) ::unlinkat(dir->get(), invoice_font_instance_name(name, weight).c_str(), 0);
    }
    std::string address = font_repository_root() + "/" + std::string(font->files[n]);
    if (auto fetched = fetch_font_file(address, dir->get(), name); !fetched) return fetched;
    std::string bytes;
    if (read_cache_file(dir->get(), name, bytes) == 0) ensure_instances(dir->get(), name, bytes);
  }
  return ok_status();
}

Result<std::vector<FontBytes>> read_cached_invoice_font(const fs::path& data_folder, std::string_view id) {
  const InvoiceFont* font = find_invoice_font(id);
  if (!font) return Error{"Unknown font id: " + std::string(id)};
  auto dir = open_cache_folder(data_folder, false);
  if (!dir) return std::move(dir).take_error();
  const std::string key = folder_key(dir->get()) + std::string(id);
  {
    std::lock_guard<std::mutex> g(cache_memo().mu);
    auto it = cache_memo().faces.find(key);
    if (it != cache_memo().faces.end() &&
        std::all_of(it->second.files.begin(), it->second.files.end(),
                    [&](const auto& file) { return stamp_at(dir->get(), file.first) == file.second; }))
      return it->second.faces;
  }
  CacheMemo::Faces read;
  std::vector<FontBytes> faces;
  for (size_t n = 0; n < font->files.size(); ++n) {
    const std::string name = invoice_font_cache_name(id, n);
    read.files.emplace_back(name, stamp_at(dir->get(), name));
    std::string bytes;
    if (int e = read_cache_file(dir->get(), name, bytes); e != 0) {
      if (refused_file(e)) return Error{refused_file_text(name, e)};
      return Error{kNotCachedPrefix + errno_text(e)};
    }
    if (!is_variable_font(bytes)) {
      faces.push_back(std::move(bytes));
      continue;
    }
    size_t before = faces.size();
    for (int weight : kInstanceWeights) {
      const std::string instance_name = invoice_font_instance_name(name, weight);
      read.files.emplace_back(instance_name, stamp_at(dir->get(), instance_name));
      std::string instance;
      if (read_cache_file(dir->get(), instance_name, instance) == 0 && is_usable_font(instance))
        faces.push_back(std::move(instance));
    }
    if (faces.size() == before) faces.push_back(std::move(bytes));  // no instances: the variable face itself
  }
  // Kept when nothing changed while it was read.
  if (std::all_of(read.files.begin(), read.files.end(),
                  [&](const auto& file) { return stamp_at(dir->get(), file.first) == file.second; })) {
    read.faces = faces;
    std::lock_guard<std::mutex> g(cache_memo().mu);
    cache_memo().faces[key] = std::move(read);
  }
  return faces;
}

}  // namespace brevaan::pdf
