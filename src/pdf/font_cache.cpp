/*
 * Keeps the invoice fonts as files under the data folder: downloads those of the font table that
 * are missing or damaged, cuts fixed-weight instances out of variable ones with HarfBuzz, and
 * hands the bytes back as faces. download_invoice_font comes first and does the network and disk
 * writing under a lock per font id; read_cached_invoice_font afterwards reads the disk without
 * that lock. Both build their names from the same path functions, so a change to the naming
 * reaches writer and reader together. What is fetched or cut must pass is_usable_font before it is
 * written, and it is written by rename, so a reader meets whole files.
 */
#include "pdf/font_cache.h"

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
  // Entries are never erased and each mutex sits on the heap, so the reference returned stays
  // valid after `guard` is released.
  static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;
  std::lock_guard<std::mutex> g(guard);
  auto it = locks.find(id);
  if (it == locks.end()) it = locks.emplace(std::string(id), std::make_unique<std::mutex>()).first;
  return *it->second;
}

// Owns the HarfBuzz blob and face over bytes it does not copy: the buffer behind `bytes` must
// outlive this object. Index 0 means that a font collection is judged by its first face.
// Unparsable bytes give an empty face rather than null, so callers test its contents, not the
// pointer.
struct Face {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  explicit Face(std::string_view bytes) {
    blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                          nullptr);
    face = hb_face_create(blob, 0);
  }
  ~Face() {
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  // A copy would release the same blob and face twice.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

using base::errno_text;

Result<std::string> read_file(const fs::path& path) {
  base::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{errno_text(errno)};
  std::string out;
  if (int e = base::read_to_end(fd.get(), out); e != 0) return Error{errno_text(e)};
  return out;
}

// Writes through a temporary file of this write's own beside `path`, then
// renames it over `path`.
Status write_through_temp(const fs::path& path, std::string_view bytes, const char* write_text,
                          const char* rename_text) {
  // The suffix goes after the full name, as in "x.ttf.part-1a2b3c4d"; staying in the same folder
  // keeps the rename within one file system.
  fs::path temp = path;
  temp += ".part-" + clock::new_uuid().substr(0, 8);
  auto fault = base::write_through_temp(base::TempFileWrite{AT_FDCWD, temp.string(), path.string()}, bytes);
  if (!fault) return ok_status();
  return Error{std::string(fault->step == base::TempFileFault::Rename ? rename_text : write_text) +
               errno_text(fault->error)};
}

Status fetch_font_file(const std::string& address, const fs::path& path) {
  http::Request req;
  req.url = address;
  req.connect_timeout_ms = 10'000;
  req.timeout_ms = 60'000;
  req.max_body = kFontSizeLimit;
  auto r = http::send(req);
  if (!r) return Error{"Failed to download font from " + address + ": " + r.error()};
  if (r->status >= 400)
    return Error{"Failed to download font from " + address + ": HTTP status " + std::to_string(r->status)};
  // Tested before the font check, so an answer over the limit is reported by its size and not as
  // something that is no font.
  if (r->too_large)
    return Error{"Font at " + address + " exceeds the " + std::to_string(kFontSizeLimit) + " byte limit."};
  if (!is_usable_font(r->body))
    return Error{"Download from " + address + " is not a font file (" + std::to_string(r->body.size()) +
                 " bytes)."};
  return write_through_temp(path, r->body, "Failed to write cached font: ", "Failed to finalise cached font: ");
}

// Writes the static instances of a cached variable font that are missing.
// A failure leaves the variable file to be used as it is.
void ensure_instances(const fs::path& cache_file, std::string_view bytes) {
  if (!is_variable_font(bytes)) return;
  for (int weight : kInstanceWeights) {
    fs::path target = invoice_font_instance_path(cache_file, weight);
    std::error_code ec;
    // An instance already there is kept, so a repeated call for a complete font cuts nothing.
    if (fs::exists(target, ec)) continue;
    auto instance = make_static_instance(bytes, weight);
    if (!instance) {
      std::fprintf(stderr, "[Fonts] no static instance %d of %s: %s\n", weight, cache_file.c_str(),
                   instance.error().c_str());
      // One weight that fails does not stop the others.
      continue;
    }
    auto w = write_through_temp(target, *instance, "Failed to write cached font: ",
                                "Failed to finalise cached font: ");
    if (!w) std::fprintf(stderr, "[Fonts] %s\n", w.error().c_str());
  }
}

}  // namespace

const InvoiceFont* find_invoice_font(std::string_view id) {
  for (const InvoiceFont& f : invoice_fonts())
    if (f.id == id) return &f;
  return nullptr;
}

// Trailing slashes are dropped because the caller adds its own "/" before the file name.
std::string font_repository_root() {
  std::string root = network_endpoints().font_repository_url;
  if (root.empty()) root = kDefaultFontRepositoryUrl;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

fs::path invoice_font_cache_dir(const fs::path& data_folder) { return data_folder / "fonts" / "invoice"; }

// The first file of a font has no number: for id "x", n = 0 gives "x.ttf" and n = 1 gives
// "x-1.ttf".
fs::path invoice_font_cache_path(const fs::path& data_folder, std::string_view id, size_t n) {
  std::string name(id);
  if (n > 0) name += "-" + std::to_string(n);
  name += ".ttf";
  return invoice_font_cache_dir(data_folder) / name;
}

// The weight takes the place of the extension: "x-1.ttf" at weight 700 becomes "x-1.w700.ttf".
fs::path invoice_font_instance_path(const fs::path& cache_file, int weight) {
  fs::path p = cache_file;
  p.replace_extension();
  p += ".w" + std::to_string(weight) + ".ttf";
  return p;
}

bool has_font_signature(std::string_view b) {
  if (b.size() < 4) return false;
  std::string_view sig = b.substr(0, 4);
  // The first signature contains zero bytes, so its length is given; read as a plain C string it
  // would be empty.
  return sig == std::string_view("\x00\x01\x00\x00", 4) || sig == "true" || sig == "OTTO" || sig == "ttcf";
}

bool is_usable_font(std::string_view bytes) {
  if (!has_font_signature(bytes)) return false;
  Face f(bytes);
  // A face whose table directory or glyph tables do not parse has no glyphs.
  if (hb_face_get_glyph_count(f.face) == 0) return false;
  hb_font_t* font = hb_font_create(f.face);
  hb_codepoint_t glyph = 0;
  // One of the two characters is enough; a font that maps neither is refused even if its tables
  // parse.
  bool has_a = hb_font_get_nominal_glyph(font, 'a', &glyph) || hb_font_get_nominal_glyph(font, '0', &glyph);
  hb_font_destroy(font);
  return has_a;
}

bool is_variable_font(std::string_view bytes) {
  Face f(bytes);
  return hb_ot_var_has_data(f.face) && hb_ot_var_get_axis_count(f.face) > 0;
}

// Pins every axis of the font, so the result no longer varies, and subsets with everything kept.
// `font_bytes` must stay alive during the call.
Result<std::string> make_static_instance(std::string_view font_bytes, int weight) {
  Face f(font_bytes);
  std::unique_ptr<hb_subset_input_t, decltype(&hb_subset_input_destroy)> input(hb_subset_input_create_or_fail(),
                                                                                hb_subset_input_destroy);
  if (!input) return Error{std::string("out of memory")};
  // Keep every character, name, language, feature and script.
  for (hb_subset_sets_t set : {HB_SUBSET_SETS_UNICODE, HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID,
                               HB_SUBSET_SETS_LAYOUT_FEATURE_TAG, HB_SUBSET_SETS_LAYOUT_SCRIPT_TAG}) {
    hb_set_t* s = hb_subset_input_set(input.get(), set);
    // Emptying and then inverting gives the full set, whatever the input selected by default.
    hb_set_clear(s);
    hb_set_invert(s);
  }
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_GLYPH_NAMES |
                                             HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES);
  unsigned count = hb_ot_var_get_axis_count(f.face);
  std::vector<hb_ot_var_axis_info_t> axes(count);
  // `count` goes in as the room in `axes` and comes back as the number filled in.
  hb_ot_var_get_axis_infos(f.face, 0, &count, axes.data());
  for (unsigned i = 0; i < count; ++i) {
    const hb_ot_var_axis_info_t& a = axes[i];
    bool pinned;
    if (a.tag == HB_TAG('w', 'g', 'h', 't')) {
      // A weight outside the axis is moved to its nearest end: 700 on an axis of 300 to 600 is cut
      // at 600, while the file name still says 700.
      float v = std::clamp(static_cast<float>(weight), a.min_value, a.max_value);
      pinned = hb_subset_input_pin_axis_location(input.get(), f.face, a.tag, v);
    } else {
      pinned = hb_subset_input_pin_axis_to_default(input.get(), f.face, a.tag);
    }
    if (!pinned) return Error{std::string("an axis could not be pinned")};
  }
  hb_face_t* out = hb_subset_or_fail(f.face, input.get());
  if (!out) return Error{std::string("the instance could not be made")};
  hb_blob_t* blob = hb_face_reference_blob(out);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  // Copied before the blob is released, since `data` points into it. A null pointer becomes an
  // empty string, which the check below refuses.
  std::string bytes(data ? data : "", data ? len : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(out);
  if (!is_usable_font(bytes)) return Error{std::string("the instance is not a usable font")};
  return bytes;
}

Status download_invoice_font(const fs::path& data_folder, std::string_view id) {
  const InvoiceFont* font = find_invoice_font(id);
  if (!font) return Error{"Unknown font id: " + std::string(id)};
  std::error_code ec;
  fs::create_directories(invoice_font_cache_dir(data_folder), ec);
  if (ec) return Error{"Could not create font cache dir: " + ec.message()};

  // Held during the download: a second caller for the same id waits, then finds the files in place
  // and fetches nothing. Unknown ids have already returned, so the lock table grows only by ids of
  // the font table.
  std::lock_guard<std::mutex> one_fetch(font_lock(id));
  for (size_t n = 0; n < font->files.size(); ++n) {
    fs::path path = invoice_font_cache_path(data_folder, id, n);
    struct stat st{};
    // lstat looks at the link itself, so a symbolic link is not a regular file here: it is
    // removed, its target left alone, and the font fetched in its place.
    if (::lstat(path.c_str(), &st) == 0) {
      auto bytes = read_file(path);
      if (bytes && S_ISREG(st.st_mode) && is_usable_font(*bytes)) {
        ensure_instances(path, *bytes);
        continue;
      }
      // A damaged cache file would make every document fall back quietly:
      // remove it, with its instances, and fetch it again.
      std::fprintf(stderr, "[Fonts] cached font %s is damaged; fetching it again\n", path.c_str());
      ::unlink(path.c_str());
      // ensure_instances skips targets that exist, so instances left here would stay beside the
      // new file although cut from the old one.
      for (int weight : kInstanceWeights) ::unlink(invoice_font_instance_path(path, weight).c_str());
    }
    std::string address = font_repository_root() + "/" + std::string(font->files[n]);
    // Files fetched before a failure stay cached, and the next call goes on from them.
    if (auto fetched = fetch_font_file(address, path); !fetched) return fetched;
    if (auto bytes = read_file(path)) ensure_instances(path, *bytes);
  }
  return ok_status();
}

// Faces come in table order, and within a variable file in the order of kInstanceWeights. A static
// file followed by a variable one with two usable instances gives three faces. One unreadable font
// file fails the whole call.
Result<std::vector<std::string>> read_cached_invoice_font(const fs::path& data_folder, std::string_view id) {
  const InvoiceFont* font = find_invoice_font(id);
  if (!font) return Error{"Unknown font id: " + std::string(id)};
  std::vector<std::string> faces;
  for (size_t n = 0; n < font->files.size(); ++n) {
    fs::path path = invoice_font_cache_path(data_folder, id, n);
    auto bytes = read_file(path);
    if (!bytes) return Error{"Font not cached? Run ensure_invoice_font_cached first. Read error: " + bytes.error()};
    if (!is_variable_font(*bytes)) {
      faces.push_back(std::move(*bytes));
      continue;
    }
    size_t before = faces.size();
    for (int weight : kInstanceWeights) {
      // A missing or unusable instance is passed over, leaving the weights that can be read.
      if (auto instance = read_file(invoice_font_instance_path(path, weight)); instance && is_usable_font(*instance))
        faces.push_back(std::move(*instance));
    }
    if (faces.size() == before) faces.push_back(std::move(*bytes));  // no instances: the variable face itself
  }
  return faces;
}

}  // namespace brevaan::pdf
