/*
 * Joins fixed layout text with values encoded by the JSON writers, so a new field must be added
 * here by hand.
 */
#include "records/settings.h"

namespace brevaan {

std::string write_config_pretty(const OnboardingConfig& config) {
  std::string out = "{\n  \"data_path\": ";
  json::write_string(out, config.data_path);
  out += ",\n  \"initialized\": ";
  json::write_bool(out, config.initialized);
  out += "\n}";
  return out;
}

}  // namespace brevaan
