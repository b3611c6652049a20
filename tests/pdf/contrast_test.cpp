// Contrast as readers measure it, the engine's lighten and darken, and the
// text colours derived from the company's colours.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf/contrast.h"

namespace pdf = brevaan::pdf;
using pdf::Rgb;

namespace {

TEST(Contrast, RatioOfKnownPairs) {
  struct Case {
    const char* a;
    const char* b;
    double ratio;
  } cases[] = {
      {"#ffffff", "#000000", 21.0},  {"#ffffff", "#ffffff", 1.0},   {"#767676", "#ffffff", 4.54},
      {"#3b82f6", "#ffffff", 3.68},  {"#ffffff", "#f59e0b", 2.15},  {"#1e293b", "#ffffff", 14.63},
      {"#f59e0b", "#7c3aed", 2.65},  {"bogus", "#ffffff", 21.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(pdf::contrast_ratio(pdf::color_of(c.a), pdf::color_of(c.b)), c.ratio, 0.01) << c.a << " on " << c.b;
}

TEST(Contrast, LightenAndDarkenAsTheEngine) {
  EXPECT_EQ(pdf::rgb_markup(pdf::lighten(pdf::color_of("#10b981"), 0.9)), "rgb(231, 248, 242)");
  EXPECT_EQ(pdf::rgb_markup(pdf::darken(pdf::kWhite, 0.1)), "rgb(230, 230, 230)");
  EXPECT_EQ(pdf::rgb_hex(pdf::color_of("#AbC")), "#aabbcc");
}

// A colour that reads is kept; one that does not is moved further the way
// it stands from its background (darker text darker, lighter text
// lighter), as little as it takes.
TEST(Contrast, ReadableTextFromTheChosenColour) {
  struct Case {
    const char* text;
    const char* background;
    double ratio;
    int direction;  // -1 darker, 0 kept, +1 lighter
  } cases[] = {
      {"#1e293b", "#ffffff", 4.5, 0},   {"#10b981", "#ffffff", 4.5, -1}, {"#10b981", "#e7f8f2", 4.5, -1},
      {"#f59e0b", "#7c3aed", 4.5, +1},  {"#ffffff", "#3b82f6", 4.5, -1}, {"#a78bfa", "#ffffff", 3.0, -1},
      {"#ffffff", "#1e293b", 4.5, 0},   {"#ffff00", "#ffffff", 4.5, -1}, {"#000000", "#000000", 4.5, +1},
      // light grey on a band darkened just enough for white: lighter, not
      // black (which reads there too)
      {"#e6e6e6", "#3473da", 4.5, +1},  {"#10b981", "#3473da", 4.5, +1},
  };
  for (const auto& c : cases) {
    const Rgb text = pdf::color_of(c.text), bg = pdf::color_of(c.background);
    const Rgb got = pdf::readable(text, {bg}, c.ratio);
    const std::string where = std::string(c.text) + " on " + c.background + ": " + pdf::rgb_hex(got);
    EXPECT_GE(pdf::contrast_ratio(got, bg), c.ratio) << where;
    const double before = pdf::relative_luminance(text), after = pdf::relative_luminance(got);
    if (c.direction == 0) {
      EXPECT_EQ(got, text) << where;
    } else {
      EXPECT_EQ(after < before, c.direction < 0) << where;
      // as little as it takes
      EXPECT_LT(pdf::contrast_ratio(got, bg), c.ratio + 0.25) << where;
    }
  }
  // On two backgrounds at once, it reads on both.
  const Rgb a = pdf::color_of("#10b981");
  const Rgb got = pdf::readable(a, {pdf::kWhite, pdf::lighten(a, 0.85)});
  EXPECT_GE(pdf::contrast_ratio(got, pdf::kWhite), 4.5);
  EXPECT_GE(pdf::contrast_ratio(got, pdf::lighten(a, 0.85)), 4.5);
  // The tint as the page paints it, in whole channels, not only as computed.
  const Rgb tint = pdf::color_of(pdf::rgb_hex(pdf::lighten(a, 0.9)));
  EXPECT_GE(pdf::contrast_ratio(pdf::readable(a, {pdf::lighten(a, 0.9)}), tint), 4.5);
}

TEST(Contrast, FillUnderWhiteText) {
  for (const char* fill : {"#3b82f6", "#f59e0b", "#7c3aed", "#ffff00", "#ffffff", "#0f766e", "#171717"}) {
    const Rgb c = pdf::color_of(fill);
    const Rgb got = pdf::fill_under_white(c);
    EXPECT_GE(pdf::contrast_ratio(pdf::kWhite, got), 4.5) << fill << ": " << pdf::rgb_hex(got);
    if (pdf::contrast_ratio(pdf::kWhite, c) >= 4.5) {
      EXPECT_EQ(got, c) << fill;
    } else {
      EXPECT_LT(pdf::contrast_ratio(pdf::kWhite, got), 4.8) << fill << ": darker than it takes";
    }
  }
}

// The searches' answers are remembered by the thread that asked; an answer
// never depends on what was asked before it: the same questions in another
// order, with another ratio or another set of backgrounds, answer as a
// thread that asks each one first.
TEST(Contrast, AnAnswerDoesNotDependOnWhatWasAskedBefore) {
  const Rgb amber = pdf::color_of("#f59e0b"), blue = pdf::color_of("#3b82f6"), pale = pdf::color_of("#fef3c7");
  struct Question {
    Rgb text;
    std::vector<Rgb> backgrounds;  // none: the fill under white text
    double ratio;
  };
  const std::vector<Question> questions = {
      {amber, {pdf::kWhite}, 4.5},
      {amber, {pdf::kWhite}, 3.0},
      {amber, {pale}, 4.5},
      {amber, {pale, pdf::kWhite}, 4.5},
      {amber, {pdf::kWhite, pale}, 4.5},
      {blue, {pdf::kWhite}, 4.5},
      {amber, {}, 4.5},
      {amber, {}, 3.0},
      {blue, {}, 4.5},
  };
  auto ask = [](const Question& q) {
    if (q.backgrounds.empty()) return pdf::fill_under_white(q.text, q.ratio);
    if (q.backgrounds.size() == 1) return pdf::readable(q.text, {q.backgrounds[0]}, q.ratio);
    return pdf::readable(q.text, {q.backgrounds[0], q.backgrounds[1]}, q.ratio);
  };
  std::vector<Rgb> first;  // each asked by a thread that asked nothing before
  for (const Question& q : questions) {
    Rgb got;
    std::thread([&] { got = ask(q); }).join();
    first.push_back(got);
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < questions.size(); ++i) {
      const size_t k = round == 0 ? i : questions.size() - 1 - i;
      EXPECT_EQ(ask(questions[k]), first[k]) << "question " << k << ", round " << round;
    }
  }
}

}  // namespace
