// The typesetting engine behind every PDF: markup in, PDF bytes out.
//
// One implementation, NodeTypesetter, runs the project's helper script
// (typeset/server.mjs: Typst through its Node addon) as a child process that
// is started on the first request and then kept. Requests and answers travel
// as length-prefixed frames over the child's standard input and output (a
// JSON header, then the raw bytes). The child runs
//   - with a font configuration whose only font folder is empty, so no system
//     font reaches a PDF: the engine's built-in fonts and the fonts a request
//     brings are all it has;
//   - with private, empty XDG config, data and cache folders and HOME, so no
//     local or downloaded package can be imported;
//   - with an empty private folder as the engine's file root: the files a
//     document may read (the logo) go along with the request and exist only
//     in the engine's memory for that one compile.
// Every request is bounded by a time-out and a memory bound; a child that
// does not answer in time, or grows past the bound while it works, is killed
// by its pid and a new one is started for the next request. The child ends
// with this process, whatever it is doing then (launcher.h).
// A child that dies answers the request in flight with an error, once.
//
// Where the pieces are found:
//   node:   $BREVAAN_NODE when set; else the pinned Node.js that setup brings
//           where the machine's own is too old, at <program folder>/../share/
//           brevaan/node/bin/node (installed) or, for a program of the build
//           tree, in the source tree's scripts/node; else `node` (then
//           `nodejs`) on PATH.
//   script: $BREVAAN_TYPESET_DIR/server.mjs when set; else the first of
//           <program folder>/../share/brevaan/typeset/ (installed),
//           <program folder>/typeset/ and, for a program of the build tree,
//           the source tree's typeset/ that holds server.mjs and its
//           node_modules.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/result.h"

namespace brevaan::pdf {

// A file the document reads, at `path` relative to the engine's root
// ("attachments/<name>").
struct TypesetFile {
  std::string path;
  std::string bytes;
};

// What the engine makes of the document: the PDF, or one SVG picture of its
// pages (one below the other, glyphs as outlines, images inline) that a web
// page can show as an image.
enum class TypesetOutput { Pdf, Svg };

// A font file's bytes, shared by every request that gives it: the same face
// is neither copied for each document nor compared byte by byte with the one
// the helper already holds when it is the same object.
class FontBytes {
 public:
  FontBytes() : bytes_(std::make_shared<const std::string>()) {}
  FontBytes(std::string bytes)  // NOLINT(google-explicit-constructor): a font is its bytes
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  const std::string& bytes() const { return *bytes_; }
  operator const std::string&() const { return *bytes_; }  // NOLINT(google-explicit-constructor)
  size_t size() const { return bytes_->size(); }
  bool same_object(const FontBytes& o) const { return bytes_ == o.bytes_; }
  friend bool operator==(const FontBytes& a, const FontBytes& b) {
    return a.bytes_ == b.bytes_ || *a.bytes_ == *b.bytes_;
  }
  friend bool operator==(const FontBytes& a, const std::string& b) { return *a.bytes_ == b; }

 private:
  std::shared_ptr<const std::string> bytes_;
};

struct TypesetRequest {
  std::string source;              // the markup: the main file at the root
  std::vector<TypesetFile> files;  // every file the markup may read
  std::vector<FontBytes> fonts;    // font files; none: the built-in fonts
  // Paths of font files the engine falls back to for characters the
  // document's fonts lack; the helper reads each once and keeps it.
  std::vector<std::string> fallback_fonts;
  TypesetOutput output = TypesetOutput::Pdf;
};

enum class TypesetFault {
  None,
  Rejected,     // the engine's diagnostics: the markup or a file it reads
  Unavailable,  // the engine could not be started or died
  OverBound,    // the document took more time or memory than a job is given; the engine was ended
};

struct TypesetResult {
  TypesetFault fault = TypesetFault::None;
  std::string pdf;    // fault None, TypesetOutput::Pdf
  std::string svg;    // fault None, TypesetOutput::Svg: the SVG text
  int pages = 0;      // fault None
  std::string error;  // otherwise: the answer text for the user
  bool ok() const { return fault == TypesetFault::None; }
};

inline constexpr const char* kCompileFailedPrefix = "Typst compilation failed: ";
inline constexpr const char* kPdfFailedPrefix = "PDF generation failed: ";

class Typesetter {
 public:
  virtual ~Typesetter() = default;
  // The PDF, or an error text: kCompileFailedPrefix + the engine's
  // diagnostics (or why the engine could not be reached), or
  // kPdfFailedPrefix + the diagnostics of the PDF conversion.
  virtual TypesetResult typeset(const TypesetRequest& request) = 0;
};

struct NodeTypesetterOptions {
  std::string node;    // empty: found as described above
  std::string script;  // empty: found as described above
  // One compile of up to kMarkupPerTimeout bytes of markup; a larger
  // document gets this much again for each further kMarkupPerTimeout, so
  // its limit grows with it as its compile time does.
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds start_timeout{20000};  // start to the ready frame
  // The engine keeps some memory of every document it converted to PDF. A
  // helper whose resident memory has passed this many bytes after an answer
  // is ended, and the next request starts a new one; 0: never.
  size_t memory_limit = size_t{512} << 20;
  // While a document is being made: a helper whose resident memory passes
  // this many bytes is ended at once and the request answered as over its
  // bound (no real document comes near it); 0: never.
  size_t job_memory_limit = size_t{2048} << 20;
};

inline constexpr size_t kMarkupPerTimeout = 64 * 1024;

// The entries of the helper's environment that tune the engine (its worker
// threads, its allocator), for anything else that runs the engine the same way.
std::vector<std::string> engine_environment();

// The time one compile of `request` may take under `base`.
std::chrono::milliseconds compile_time_limit(std::chrono::milliseconds base, const TypesetRequest& request);

class NodeTypesetter final : public Typesetter {
 public:
  explicit NodeTypesetter(NodeTypesetterOptions options = {});
  ~NodeTypesetter() override;  // ends the child and removes its folders
  NodeTypesetter(const NodeTypesetter&) = delete;
  NodeTypesetter& operator=(const NodeTypesetter&) = delete;

  // One request at a time; concurrent callers wait their turn.
  TypesetResult typeset(const TypesetRequest& request) override;

  // The running child's pid, or 0 when none runs (tests, the benchmark).
  pid_t pid() const;

 private:
  Status start();      // mu_ held
  int stop();          // mu_ held: ends and reaps the child; its wait status
  size_t resident_bytes() const;  // mu_ held: the child's resident memory; 0 when unknown
  Status make_home();  // the private folders, once

  NodeTypesetterOptions options_;
  mutable std::mutex mu_;
  pid_t pid_ = 0;
  int fd_ = -1;  // our end of the child's stdin/stdout socket
  int statm_fd_ = -1;  // the child's /proc/<pid>/statm, read again after each answer
  uint64_t next_id_ = 1;
  // The font files the running helper holds, by the number it knows them by.
  std::vector<FontBytes> sent_fonts_;
  std::string home_;  // private folder: root/, fonts/, fonts.conf, xdg/
};

// The program's one typesetter (a NodeTypesetter with the default options),
// made on first use.
Typesetter& default_typesetter();

// The node program and helper script the default options resolve to; an
// error text says what is missing.
Result<std::string> find_node_program();
Result<std::string> find_typeset_script();

}  // namespace brevaan::pdf
