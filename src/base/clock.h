// Time, dates and random identifiers, in one place so that tests can pin
// them. Everything that stamps a record or names one goes through here.
//
//   clock::now_rfc3339()   "2025-03-01T09:30:00.123+00:00" (UTC; fraction only when not zero)
//   clock::today_utc()     "2025-03-01" (documents)
//   clock::today_local()   "2025-03-01" (due-date reminders)
//   clock::new_uuid()      random version-4 UUID, 36 lower-case characters
//
// Tests use ScopedFixedClock / ScopedUuidSequence to pin them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brevaan::clock {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();
std::string now_rfc3339();
std::string today_utc();
std::string today_local();
std::string new_uuid();

// RFC 3339 text of a moment in UTC with the offset "+00:00"; the fraction of
// a second is left out when it is zero, else written with 3, 6 or 9 digits.
std::string format_rfc3339(TimePoint t);
// "YYYY-MM-DD" of a moment, in UTC or in the local time zone.
std::string format_date_utc(TimePoint t);
std::string format_date_local(TimePoint t);

// Test hooks; an empty function restores the real source.
void set_now_source(std::function<TimePoint()> source);
void set_uuid_source(std::function<std::string()> source);

// Pins now() to one moment for the scope's life.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(TimePoint t) { set_now_source([t] { return t; }); }
  ~ScopedFixedClock() { set_now_source({}); }
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
};

// Hands out the given ids in order, then "00000000-0000-4000-8000-" + a counter.
class ScopedUuidSequence {
 public:
  explicit ScopedUuidSequence(std::vector<std::string> ids);
  ~ScopedUuidSequence() { set_uuid_source({}); }
  ScopedUuidSequence(const ScopedUuidSequence&) = delete;
  ScopedUuidSequence& operator=(const ScopedUuidSequence&) = delete;
};

}  // namespace brevaan::clock
