// Build step: turns a web build's output folder into a C++ source holding the
// asset table (every file brotli-compressed with a 22-bit window, the SHA-256
// sources of the script files and of each page's inline scripts).
//
//   embed_assets --dist DIR --out FILE.cpp --function NAME
//
// The generated file defines `const AssetTable& brevaan::manifest::NAME()`.
// It is rewritten only when its text changes, so an unchanged web build does
// not recompile anything.
//
// (The .cc extension keeps this program out of the core library's sources.)
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha256.h"

namespace fs = std::filesystem;
using brevaan::base::csp_hash_source;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string compress(const std::string& data) {
  size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
  if (out_size == 0) out_size = data.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text of every <script> element without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string tag = low.substr(pos, tag_end - pos);
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = false;
    for (size_t at = tag.find("src"); at != std::string::npos; at = tag.find("src", at + 1)) {
      char before = at > 0 ? tag[at - 1] : ' ';
      size_t after = at + 3;
      while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
      if (std::isspace(static_cast<unsigned char>(before)) && (after == tag.size() || tag[after] == '=')) {
        has_src = true;
      }
    }
    if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 1;
  }
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Entry {
  std::string key;
  std::string stored;
  std::vector<std::string> inline_hashes;
  bool html = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dist, out_path, function = "embedded_assets";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--dist") dist = argv[i + 1];
    else if (flag == "--out") out_path = argv[i + 1];
    else if (flag == "--function") function = argv[i + 1];
  }
  if (dist.empty() || out_path.empty()) {
    std::cerr << "usage: embed_assets --dist DIR --out FILE.cpp [--function NAME]\n";
    return 2;
  }
  try {
    std::vector<Entry> entries;
    std::vector<std::string> global_hashes;
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
    for (const auto& file : files) {
      std::string key = "/" + fs::relative(file, dist).generic_string();
      std::string data = read_file(file);
      Entry e{key, compress(data), {}, ends_with(lower(key), ".html")};
      if (ends_with(lower(key), ".js") || ends_with(lower(key), ".mjs")) {
        global_hashes.push_back(key);  // sorted below, hashed with the key order
      }
      if (e.html) {
        for (const auto& script : inline_scripts(data)) e.inline_hashes.push_back(csp_hash_source(script));
      }
      entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::sort(global_hashes.begin(), global_hashes.end());
    bool has_index = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.key == "/index.html"; });
    if (!has_index) throw std::runtime_error(dist + " has no index.html");

    std::ostringstream o;
    o << "// Generated by embed_assets from " << dist << ". Do not edit.\n";
    o << "#include \"manifest/assets.h\"\n\nnamespace brevaan::manifest {\nnamespace {\n\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      o << "// " << entries[i].key << "\nalignas(8) const unsigned char kData" << i << "[] = {";
      const std::string& s = entries[i].stored;
      for (size_t j = 0; j < s.size(); ++j) {
        if (j % 24 == 0) o << "\n ";
        o << static_cast<unsigned>(static_cast<unsigned char>(s[j])) << ',';
      }
      o << "\n};\n\n";
    }
    o << "const EmbeddedAsset kEntries[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      o << "    {" << cpp_string(entries[i].key) << ", kData" << i << ", sizeof kData" << i << "},\n";
    }
    o << "};\n\n";
    o << "const std::string_view kGlobalHashes[] = {\n";
    for (const auto& key : global_hashes) {
      std::string data = read_file(fs::path(dist) / key.substr(1));
      o << "    " << cpp_string(csp_hash_source(data)) << ",  // " << key << "\n";
    }
    if (global_hashes.empty()) o << "    \"\",\n";
    o << "};\n\n";
    std::vector<size_t> pages;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].html) continue;
      pages.push_back(i);
      o << "const std::string_view kPage" << i << "[] = {";
      for (const auto& h : entries[i].inline_hashes) o << cpp_string(h) << ", ";
      if (entries[i].inline_hashes.empty()) o << "\"\"";
      o << "};\n";
    }
    o << "\nconst PageScriptHashes kPages[] = {\n";
    for (size_t i : pages) {
      o << "    {" << cpp_string(entries[i].key) << ", std::span<const std::string_view>(kPage" << i
        << ", " << entries[i].inline_hashes.size() << ")},\n";
    }
    o << "};\n\n}  // namespace\n\n";
    o << "const AssetTable& " << function << "() {\n";
    o << "  static const AssetTable table{kEntries, std::span<const std::string_view>(kGlobalHashes, "
      << global_hashes.size() << "), kPages};\n";
    o << "  return table;\n}\n\n}  // namespace brevaan::manifest\n";

    std::string text = o.str();
    std::string old;
    if (fs::exists(out_path)) old = read_file(out_path);
    if (old != text) {
      fs::create_directories(fs::path(out_path).parent_path());
      std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write " + out_path);
    }
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
