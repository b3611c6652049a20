/*
 * Pins how settings and manifest records are written to and read from JSON, down to the exact
 * bytes and the wording, line and column of refusals. Accepted inputs mostly go through the named
 * readers so that fields can be inspected, while the tables push raw text through `text_error`,
 * which turns a result into one comparable string. A record can be read from an object or from an
 * array of its fields in order, so both shapes are tried.
 */
#include <gtest/gtest.h>

#include "records/settings.h"

using brevaan::OnboardingConfig;
using brevaan::RawManifest;
using brevaan::TelemetryConfig;

namespace {
// `R` cannot be deduced from the text, so callers name it. Success becomes `<ok>`, which lets
// accepted and refused inputs share one table.
template <class R>
std::string text_error(std::string_view text) {
  auto r = brevaan::records::read_text<R>(text);
  return r ? "<ok>" : r.error();
}
}  // namespace

TEST(SettingsWriters, ExactBytes) {
  std::string pretty = brevaan::write_config_pretty(OnboardingConfig{"D:\\Data", true});
  EXPECT_EQ(pretty, "{\n  \"data_path\": \"D:\\\\Data\",\n  \"initialized\": true\n}");
  // The opening line takes 2 bytes, the two fields 27 and 22 with their newlines, the brace 1, so
  // a trailing newline would fail here. The backslash counts twice because it is written escaped.
  EXPECT_EQ(pretty.size(), 52u);
  std::string telemetry = brevaan::write_telemetry_config(TelemetryConfig{"abc", false});
  EXPECT_EQ(telemetry, R"({"install_id":"abc","opt_out":false})");
  EXPECT_EQ(telemetry.size(), 36u);
  EXPECT_EQ(brevaan::write_config_compact(OnboardingConfig{"/d", true}), R"({"data_path":"/d","initialized":true})");
  auto back = brevaan::read_onboarding_config(pretty);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->data_path, "D:\\Data");
}

TEST(ConfigText, ReadsAndRefuses) {
  struct Case { const char* text; const char* result; };
  // Columns start at 1 and point at the last character read: the second `data_path` key ends at
  // column 29, so the duplicate is refused before its value 5 is looked at. An unknown key is
  // skipped with its whole value, and keys are case-sensitive, which is why `Data_Path` leaves
  // `data_path` missing.
  const Case cases[] = {
      {" \n{\"initialized\": true, \"x\": [1,{\"y\":null}], \"data_path\": \"/a\"}\r\n", "<ok>"},
      {"[\"/a\", true]", "<ok>"},
      {"{}", "missing field `data_path` at line 1 column 2"},
      {R"({"data_path":"/a"})", "missing field `initialized` at line 1 column 18"},
      {R"({"data_path":"/a","data_path":5})", "duplicate field `data_path` at line 1 column 29"},
      {R"({"data_path":5,"initialized":true})", "invalid type: integer `5`, expected a string at line 1 column 14"},
      {R"({"data_path":"/a","initialized":"yes"})", R"(invalid type: string "yes", expected a boolean at line 1 column 37)"},
      {R"({"data_path":"/a","initialized":true} {})", "trailing characters at line 1 column 39"},
      {R"(["/a"])", "invalid length 1, expected struct OnboardingConfig with 2 elements at line 1 column 6"},
      {R"(["/a",true,1])", "trailing characters at line 1 column 12"},
      {R"(["/a",true,])", "trailing comma at line 1 column 12"},
      {R"(["/a",true)", "EOF while parsing a list at line 1 column 10"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\"x\"", R"(invalid type: string "x", expected struct OnboardingConfig at line 1 column 3)"},
      {R"({"data_path":"/a",})", "trailing comma at line 1 column 19"},
      {R"({"data_path" "/a"})", "expected `:` at line 1 column 14"},
      {R"({"data_path":"/a" "initialized":true})", "expected `,` or `}` at line 1 column 19"},
      {R"({"data_path":"/a",5})", "key must be a string at line 1 column 19"},
      {R"({"data_path":"/a")", "EOF while parsing an object at line 1 column 17"},
      {"{\n\"Data_Path\": \"/a\",\n\"initialized\": true\n}", "missing field `data_path` at line 4 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<OnboardingConfig>(c.text), c.result) << c.text;
}

// A missing `opt_out` reads as false, in an object or in a one-element array, but an explicit null
// is refused. The length error speaks of 2 elements although 1 is enough.
TEST(TelemetryText, DefaultForOptOut) {
  auto only_id = brevaan::read_telemetry_config(R"({"install_id":"abc"})");
  ASSERT_TRUE(only_id.ok());
  EXPECT_FALSE(only_id->opt_out);
  auto one = brevaan::read_telemetry_config(R"(["abc"])");
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->install_id, "abc");
  EXPECT_EQ(text_error<TelemetryConfig>(R"({"install_id":"a","opt_out":null})"),
            "invalid type: null, expected a boolean at line 1 column 32");
  EXPECT_EQ(text_error<TelemetryConfig>("[]"),
            "invalid length 0, expected struct TelemetryConfig with 2 elements at line 1 column 2");
  EXPECT_EQ(text_error<TelemetryConfig>(R"({"opt_out":true,"opt_out":false})"), "duplicate field `opt_out` at line 1 column 25");
}

TEST(ManifestText, PlatformEntries) {
  auto only = brevaan::read_raw_manifest(R"({"version":"1.2.0"})");
  ASSERT_TRUE(only.ok());
  EXPECT_FALSE(only->windows.has_value());
  // `Windows` is a different key from `windows`: the two do not clash as duplicates, and its empty
  // object is skipped instead of failing for lack of `download_url`.
  auto full = brevaan::read_raw_manifest(
      R"({"version":"1.2.0","release_notes":"x","linux":{"a":1},"Windows":{},"windows":{"download_url":""},"macos":["https://m"]})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->windows->download_url, "");
  EXPECT_EQ(full->macos->download_url, "https://m");
  // In array form an absent platform has to be written as null, as `["1.0"]` below is refused for
  // its length; an object may leave the key out.
  auto arr = brevaan::read_raw_manifest(R"(["1.0",null,null,null])");
  ASSERT_TRUE(arr.ok()) << arr.error();
  struct Case { const char* text; const char* error; };
  // Errors surface in reading order, so an empty `windows` object is reported although `version`
  // is missing too. A null still counts as the key's first appearance, which makes the second
  // `windows` a duplicate at column 39.
  const Case cases[] = {
      {R"({"windows":{}})", "missing field `download_url` at line 1 column 13"},
      {R"({"windows":"https://x"})", R"(invalid type: string "https://x", expected struct PlatformAsset at line 1 column 22)"},
      {R"({"macos":{"download_url":1},"windows":{"download_url":"a"},"version":"1"})",
       "invalid type: integer `1`, expected a string at line 1 column 26"},
      {R"({"version":"1","version":"1"})", "duplicate field `version` at line 1 column 24"},
      {R"({"version":"1","windows":null,"windows":null})", "duplicate field `windows` at line 1 column 39"},
      {R"(["1.0"])", "invalid length 1, expected struct RawManifest with 4 elements at line 1 column 7"},
      {R"(["1.0",null,null,null,null])", "trailing characters at line 1 column 23"},
      {R"({"version":"1","windows":[]})", "invalid length 0, expected struct PlatformAsset with 1 element at line 1 column 27"},
      {R"({"version":"1","windows":["a","b"]})", "trailing characters at line 1 column 31"},
      {R"({"version":"1","windows":nul)", "EOF while parsing a value at line 1 column 28"},
      {R"({"version":"1","windows":none})", "expected ident at line 1 column 27"},
      {"5", "invalid type: integer `5`, expected struct RawManifest at line 1 column 1"},
      {R"({"version":null})", "invalid type: null, expected a string at line 1 column 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<RawManifest>(c.text), c.error) << c.text;
}

TEST(ManifestText, DeepSkippedValueIsRefusedNotOverflowed) {
  // The brackets sit under an unknown key and are never closed, so the depth limit has to stop the
  // skipping before the end of the text is reached.
  std::string text = R"({"version":"1","x":)" + std::string(100000, '[') + "}";
  auto r = brevaan::read_raw_manifest(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("recursion limit exceeded", 0), 0u) << r.error();
}
