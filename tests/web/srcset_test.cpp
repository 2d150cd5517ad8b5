// srcset as Chromium 156 reads and chooses it on a screen of one device pixel per CSS pixel: each
// row is what headless Chromium showed for the same <img> (its currentSrc and naturalWidth x
// naturalHeight), with a.png 40 x 20, b.png 80 x 40, c.png 120 x 60 and d.png 160 x 80.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pages/picture_ref.h"
#include "pages/source_size.h"

namespace qv::test {
namespace {

struct TCase {
  const char* Srcset;
  std::optional<std::string> Src;
  std::optional<std::string> Sizes;
  const char* Chosen;  // "" : no picture
  int Width, Height;
};

TEST(Srcset, ChosenAsChromiumChoosesIt) {
  const std::map<std::string, std::pair<int, int>> pictures = {
      {"a.png", {40, 20}}, {"b.png", {80, 40}}, {"c.png", {120, 60}}, {"d.png", {160, 80}}};
  const std::vector<TCase> cases = {
      // MDN's example: the srcset's 1x candidate wins over src.
      {"a.png, b.png 1.5x, c.png 2x", "d.png", std::nullopt, "a.png", 40, 20},
      {"b.png 2x", "a.png", std::nullopt, "a.png", 40, 20},  // src joins as 1x
      // Invalid descriptors drop the candidate.
      {"b.png 2X", std::nullopt, std::nullopt, "", 0, 0},
      {"b.png 2x 3x, c.png 3x", std::nullopt, std::nullopt, "c.png", 40, 20},
      {"b.png 1.5, c.png 3x", std::nullopt, std::nullopt, "c.png", 40, 20},
      {"b.png 100h, c.png 3x", std::nullopt, std::nullopt, "c.png", 40, 20},
      {"b.png +2x, c.png 3x", std::nullopt, std::nullopt, "c.png", 40, 20},
      {"b.png (2x)", std::nullopt, std::nullopt, "", 0, 0},
      {"b.png 2x (comment)", std::nullopt, std::nullopt, "", 0, 0},
      {"b.png 80W", std::nullopt, "80px", "", 0, 0},
      {"b.png 1e0x, c.png 3x", std::nullopt, std::nullopt, "b.png", 80, 40},
      // The first of a density; the lowest from 1 up, rounded down to whole pixels.
      {"b.png 1x, c.png 1x", std::nullopt, std::nullopt, "b.png", 80, 40},
      {"c.png 3x, b.png 1.2x", std::nullopt, std::nullopt, "b.png", 66, 33},
      {"a.png 0.5x, b.png 1.5x", std::nullopt, std::nullopt, "b.png", 53, 26},
      {"a.png 0.8x, b.png 1.1x", std::nullopt, std::nullopt, "b.png", 72, 36},
      {"a.png 0.5x, b.png 0.8x", std::nullopt, std::nullopt, "b.png", 100, 50},
      // Width descriptors over a fixed source size; src does not count then.
      {"a.png 40w, b.png 80w", std::nullopt, "80px", "b.png", 80, 40},
      {"a.png 40w, b.png 80w", std::nullopt, "40px", "a.png", 40, 20},
      {"a.png 40w, b.png 80w", std::nullopt, "60px", "b.png", 60, 30},
      {"b.png 80w 40h", std::nullopt, "80px", "b.png", 80, 40},
      {"a.png 40w", "d.png", "80px", "a.png", 80, 40},
      // URLs: a comma ends a URL only at its end.
      {"b.png 2x,c.png 3x", std::nullopt, std::nullopt, "b.png", 40, 20},
      {"b.png,, c.png 3x", std::nullopt, std::nullopt, "b.png", 80, 40},
      {"a.png?x=1,2 2x, b.png 1x", std::nullopt, std::nullopt, "b.png", 80, 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Srcset);
    const pages::TSourceSize sourceSize =
        pages::EvaluateSizes(c.Sizes ? std::optional<std::string_view>(*c.Sizes) : std::nullopt);
    const auto chosen = pages::ChooseCandidate(
        pages::ParseSrcset(c.Srcset),
        c.Src ? std::optional<std::string_view>(*c.Src) : std::nullopt, sourceSize.Pixels);
    if (c.Chosen[0] == '\0') {
      EXPECT_FALSE(chosen.has_value()) << chosen->Url;
      continue;
    }
    ASSERT_TRUE(chosen.has_value());
    const std::string file = chosen->Url.substr(0, chosen->Url.find('?'));
    EXPECT_EQ(file, c.Chosen);
    const auto [w, h] = pictures.at(file);
    EXPECT_EQ(pages::SideAtDensity(w, chosen->Density), c.Width);
    EXPECT_EQ(pages::SideAtDensity(h, chosen->Density), c.Height);
  }
}

// The source size of a sizes attribute: each row as Chromium 156 gave it in its headless window
// (780 x 437; the naturalWidth of a picture with width descriptors), and whether another window
// could give another.
TEST(Srcset, SourceSizesAsChromiumWeighsThem) {
  struct TSizesCase {
    std::optional<std::string> Sizes;
    double Pixels;
    bool DependsOnWindow;
  };
  const std::vector<TSizesCase> cases = {
      {std::nullopt, 780, true},
      {"", 780, true},
      {"   ", 780, true},
      {"500px", 500, false},
      {"50PX", 50, false},
      {"+50px", 50, false},
      {"1e2px", 100, false},
      {"10em", 160, false},
      {" 1in , 50vw", 96, false},
      {"calc(10px * 3)", 30, false},
      {"100px, (min-width: 1px) 5px", 100, false},
      // Invalid entries are passed over.
      {"foo, 300px", 300, false},
      {"-10px, 300px", 300, false},
      {"300px 10px, 250px", 250, false},
      {"50%, 20px", 20, false},
      {"auto", 780, true},
      {"screen 50px, 1px", 1, false},
      // The window's units.
      {"50vw", 390, true},
      {"50vh", 218.5, true},
      {"100vmin", 437, true},
      {"100vmax", 780, true},
      {"calc(100vw - 20px)", 760, true},
      {"calc(50vw + 10px)", 400, true},
      {"min(100px, 50vw)", 100, true},
      // Media conditions.
      {"(min-width: 600px) 500px, 100vw", 500, true},
      {"(min-width: 800px) 500px, 100vw", 780, true},
      {"(max-width: 10px) 100px, 200px", 200, true},
      {"(min-width: 1px) 300px", 300, true},
      {"(min-width: 600px) 500px", 500, true},
      {"(max-width: 600px) 480px, 800px", 800, true},
      {"(width >= 700px) 123px, 1px", 123, true},
      {"(orientation: landscape) 77px, 1px", 77, true},
      {"(min-width: 37.5em) 66px, 1px", 66, true},
      {"(prefers-color-scheme: dark) 11px, 22px", 22, true},
      {"(hover: hover) 33px, 44px", 44, true},
      {"not (min-width: 2000px) 55px, 1px", 55, true},
      {"(min-width: 100px) and (max-width: 2000px) 88px, 1px", 88, true},
      {"(min-width: 2000px) or (max-width: 2000px) 99px, 1px", 99, true},
      {"(foo: bar) 50px, 20px", 20, true},
      {"(min-width: 600px) 300px, calc(100vw - 2em)", 300, true},
  };
  for (const TSizesCase& c : cases) {
    SCOPED_TRACE(c.Sizes ? *c.Sizes : "(none)");
    const pages::TSourceSize size =
        pages::EvaluateSizes(c.Sizes ? std::optional<std::string_view>(*c.Sizes) : std::nullopt);
    EXPECT_DOUBLE_EQ(size.Pixels, c.Pixels);
    EXPECT_EQ(size.DependsOnWindow, c.DependsOnWindow);
  }
}

}  // namespace
}  // namespace qv::test
