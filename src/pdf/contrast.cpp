#include "pdf/contrast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "pdf/format.h"

namespace brevaan::pdf {

namespace {

double linear(double v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The searches below ask for the luminance of whole channels thousands of
// times per document: those come from a table made once with the same sum.
double channel(double v) {
  static const std::array<double, 256> kWhole = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = linear(i);
    return t;
  }();
  if (v >= 0 && v <= 255) {
    const auto whole = static_cast<size_t>(v);
    if (static_cast<double>(whole) == v) return kWhole[whole];
  }
  return linear(v);
}

// A colour as the page shows it: whole channels (a tint such as
// "A.lighten(90%)" lands on the nearest), as rgb_hex writes them; rounded
// here rather than written out and read back, since the searches below ask
// it thousands of times per document.
Rgb painted(const Rgb& c) {
  auto whole = [](double v) { return static_cast<double>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {whole(c.r), whole(c.g), whole(c.b)};
}

bool reaches(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio) {
  return std::all_of(backgrounds.begin(), backgrounds.end(),
                     [&](const Rgb& bg) { return contrast_ratio(painted(text), painted(bg)) >= ratio; });
}

// The least step towards `end` (black: darken, white: lighten) at which the
// text reaches the ratio on every background, to a thousandth; the end
// itself when none does.
Rgb step_towards(const Rgb& text, bool to_black, std::initializer_list<Rgb> backgrounds, double ratio) {
  auto at = [&](double f) { return to_black ? darken(text, f) : lighten(text, f); };
  if (!reaches(at(1.0), backgrounds, ratio)) return at(1.0);
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    (reaches(at(mid), backgrounds, ratio) ? hi : lo) = mid;
  }
  // Rounded to whole channels the colour may fall just short: a little more.
  for (double f = hi; f <= 1.0; f += 0.002)
    if (reaches(painted(at(f)), backgrounds, ratio)) return painted(at(f));
  return at(1.0);
}

}  // namespace

std::string rgb_hex(const Rgb& c) {
  static const char* kDigits = "0123456789abcdef";
  std::string out = "#";
  for (double v : {c.r, c.g, c.b}) {
    const int n = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
    out += kDigits[n / 16];
    out += kDigits[n % 16];
  }
  return out;
}

Rgb color_of(std::string_view stored) {
  const std::string markup = color_to_rgb(stored);  // "rgb(r, g, b)"
  Rgb c;
  if (std::sscanf(markup.c_str(), "rgb(%lf, %lf, %lf)", &c.r, &c.g, &c.b) != 3) return kBlack;
  return c;
}

std::string rgb_markup(const Rgb& c) {
  auto v = [](double x) { return std::to_string(static_cast<int>(std::lround(std::clamp(x, 0.0, 255.0)))); };
  return "rgb(" + v(c.r) + ", " + v(c.g) + ", " + v(c.b) + ")";
}

Rgb lighten(const Rgb& c, double f) { return {c.r + (255 - c.r) * f, c.g + (255 - c.g) * f, c.b + (255 - c.b) * f}; }

Rgb darken(const Rgb& c, double f) { return {c.r * (1 - f), c.g * (1 - f), c.b * (1 - f)}; }

double relative_luminance(const Rgb& c) {
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// The searches' answers for the colours asked of late, kept by the thread
// that asked: a company's documents ask the same few dozen colours each
// time, and each search costs some thousands of luminances.
struct Remembered {
  std::vector<Rgb> asked;  // the text, the ratio as a channel, the backgrounds
  Rgb answer;
};
constexpr std::size_t kRemembered = 64;
thread_local std::vector<Remembered> remembered;
thread_local std::size_t next_forgotten = 0;

std::vector<Rgb> question(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio, bool fill) {
  std::vector<Rgb> q;
  q.reserve(backgrounds.size() + 2);
  q.push_back(text);
  q.push_back(Rgb{ratio, fill ? 1.0 : 0.0, 0});
  q.insert(q.end(), backgrounds.begin(), backgrounds.end());
  return q;
}

const Rgb* recalled(const std::vector<Rgb>& q) {
  for (const Remembered& r : remembered) {
    if (r.asked == q) return &r.answer;
  }
  return nullptr;
}

Rgb remember(std::vector<Rgb> q, const Rgb& answer) {
  if (remembered.size() < kRemembered) {
    remembered.push_back(Remembered{std::move(q), answer});
  } else {
    remembered[next_forgotten] = Remembered{std::move(q), answer};
    next_forgotten = (next_forgotten + 1) % kRemembered;
  }
  return answer;
}

Rgb searched_readable(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio);
Rgb searched_fill_under_white(const Rgb& fill, double ratio);

}  // namespace

Rgb readable(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio) {
  std::vector<Rgb> q = question(text, backgrounds, ratio, false);
  if (const Rgb* known = recalled(q)) return *known;
  return remember(std::move(q), searched_readable(text, backgrounds, ratio));
}

Rgb fill_under_white(const Rgb& fill, double ratio) {
  std::vector<Rgb> q = question(fill, {}, ratio, true);
  if (const Rgb* known = recalled(q)) return *known;
  return remember(std::move(q), searched_fill_under_white(fill, ratio));
}

namespace {

Rgb searched_readable(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio) {
  if (reaches(text, backgrounds, ratio) || backgrounds.size() == 0) return text;
  // Further the way the text already stands from its background: darker
  // text on a lighter background darker still, light text on a dark fill
  // lighter (light lines on a band stay light, even where black would
  // read as well).
  const Rgb& first = *backgrounds.begin();
  const bool to_black = relative_luminance(text) <= relative_luminance(first);
  const Rgb one = step_towards(text, to_black, backgrounds, ratio);
  if (reaches(one, backgrounds, ratio)) return one;
  const Rgb other = step_towards(text, !to_black, backgrounds, ratio);
  return reaches(other, backgrounds, ratio) ? other : one;
}

Rgb searched_fill_under_white(const Rgb& fill, double ratio) {
  if (contrast_ratio(kWhite, fill) >= ratio) return fill;
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    (contrast_ratio(kWhite, darken(fill, mid)) >= ratio ? hi : lo) = mid;
  }
  for (double f = hi; f <= 1.0; f += 0.002) {
    const Rgb c = painted(darken(fill, f));
    if (contrast_ratio(kWhite, c) >= ratio) return c;
  }
  return kBlack;
}

}  // namespace

}  // namespace brevaan::pdf
