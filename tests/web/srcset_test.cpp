// srcset as Chromium 156 reads and chooses it on a screen of one device pixel per CSS pixel: each
// row is what headless Chromium showed for the same <img> (its currentSrc and naturalWidth x
// naturalHeight), with a.png 40 x 20, b.png 80 x 40, c.png 120 x 60 and d.png 160 x 80.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pages/picture_ref.h"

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
    const std::optional<double> sourceSize =
        c.Sizes ? pages::FixedSourceSize(*c.Sizes) : std::nullopt;
    const auto chosen = pages::ChooseCandidate(
        pages::ParseSrcset(c.Srcset),
        c.Src ? std::optional<std::string_view>(*c.Src) : std::nullopt, sourceSize);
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

TEST(Srcset, SourceSizesThatDoNotDependOnTheWindow) {
  EXPECT_EQ(pages::FixedSourceSize("80px"), 80);
  EXPECT_EQ(pages::FixedSourceSize(" 1in , 50vw"), 96);
  EXPECT_EQ(pages::FixedSourceSize("2em"), 32);  // the initial font size
  EXPECT_EQ(pages::FixedSourceSize("2rem"), 32);
  EXPECT_FALSE(pages::FixedSourceSize("100vw"));
  EXPECT_FALSE(pages::FixedSourceSize("(min-width: 10px) 80px, 40px"));
  EXPECT_FALSE(pages::FixedSourceSize("calc(100vw - 20px)"));
  EXPECT_FALSE(pages::FixedSourceSize(""));
}

}  // namespace
}  // namespace qv::test
