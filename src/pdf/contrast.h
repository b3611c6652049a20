// Colours that read: the contrast of two colours as readers measure it
// (relative luminance of sRGB, ratio from 1 to 21), and text colours
// derived from the company's colours so that every text reaches its ratio
// on what lies behind it, whatever colours the user picked.
//
// The engine's lighten and darken are reproduced here (each sRGB channel
// moved towards white, or towards black, by the factor), so a colour the
// layout writes as "A.lighten(90%)" is the colour this computes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brevaan::pdf {

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0..255
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// What the layouts ask of text: 4.5:1; text of 18 pt and more, or of 14 pt
// in bold, 3:1.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;

// "#rrggbb", each channel rounded.
std::string rgb_hex(const Rgb& c);

// A stored colour by color_to_rgb's rule ("#rrggbb", "#rgb"; anything else
// is black).
Rgb color_of(std::string_view stored);
// The colour as markup: "rgb(r, g, b)", each channel rounded.
std::string rgb_markup(const Rgb& c);

Rgb lighten(const Rgb& c, double factor);  // factor 0..1, towards white
Rgb darken(const Rgb& c, double factor);   // factor 0..1, towards black

double relative_luminance(const Rgb& c);
double contrast_ratio(const Rgb& a, const Rgb& b);

// `text` itself when it reaches `ratio` on every background (each as the
// page paints it, in whole channels); otherwise the text colour moved
// further the way it stands from the first background, darker when it is
// the darker of the two, lighter when it is the lighter, as little as it
// takes. When that way cannot reach the ratio on all backgrounds it goes
// the other way, or else the first.
Rgb readable(const Rgb& text, std::initializer_list<Rgb> backgrounds, double ratio = kTextContrast);
// A fill that white text reads on: `fill` itself, or darkened as little as
// it takes.
Rgb fill_under_white(const Rgb& fill, double ratio = kTextContrast);

}  // namespace brevaan::pdf
