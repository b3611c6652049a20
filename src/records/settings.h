// The settings files: config.json (OnboardingConfig, written in its
// four-line pretty form) and telemetry.json (TelemetryConfig, compact), and
// the release manifest. Their readers read straight from the file's text.
#pragma once

#include <string>
#include <string_view>

#include "records/records.h"
#include "records/text_reader.h"

namespace brevaan {

// "{\n  \"data_path\": \"...\",\n  \"initialized\": true\n}" — no line end after the brace.
std::string write_config_pretty(const OnboardingConfig& config);
inline std::string write_config_compact(const OnboardingConfig& c) { return records::to_json(c); }
inline std::string write_telemetry_config(const TelemetryConfig& c) { return records::to_json(c); }

inline Result<OnboardingConfig> read_onboarding_config(std::string_view text) {
  return records::read_text<OnboardingConfig>(text);
}
inline Result<TelemetryConfig> read_telemetry_config(std::string_view text) {
  return records::read_text<TelemetryConfig>(text);
}
inline Result<RawManifest> read_raw_manifest(std::string_view text) {
  return records::read_text<RawManifest>(text);
}

}  // namespace brevaan
