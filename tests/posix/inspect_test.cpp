// Runs of the built quorvel-inspect on pictures made here; the JSON it prints is parsed and
// compared with what it must hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/gif_builder.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace qv {
namespace {

using Json = nlohmann::ordered_json;
using test::GifBuilder;
using test::ProgramResult;

// Returns the keys in the order they were printed, which works because ordered_json keeps
// insertion order; the plain json type would sort them.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Throws if the value is not an array of numbers, which fails the test.
std::vector<int> Ints(const Json& array) {
  return array.get<std::vector<int>>();
}

class Inspect : public testing::Test {
 protected:
  // Writes the picture into the folder, runs the tool on it and parses what it printed.
  Json Run(const std::string& name, const std::vector<uint8_t>& bytes, int expectedExit,
           const std::vector<std::string>& switches = {}) {
    // With empty bytes nothing is written. Tests use this both for a file that must be missing and
    // for one that they wrote themselves before the call.
    if (!bytes.empty()) test::WriteBytes(dir / name, bytes);
    std::vector<std::string> arguments = switches;
    arguments.push_back(name);
    // The tool runs inside the folder and gets the bare name, so the "file" value it prints does
    // not contain the temporary path.
    last = test::RunProgram(kProgram, arguments, dir.Path());
    EXPECT_EQ(last.ExitCode, expectedExit) << last.Stderr;
    EXPECT_EQ(last.Stderr, "");
    // The false turns exceptions off: text that is not valid JSON gives a discarded value, which
    // the next line reports together with the raw output.
    Json json = Json::parse(last.Stdout, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << last.Stdout;
    return json;
  }

  // The build supplies the folder as a string literal, which joins with the rest of the path at
  // compile time.
  static constexpr const char* kProgram = QUORVEL_BINARY_DIR "/tools/quorvel-inspect";
  const test::TempDir dir;
  ProgramResult last;
};

// Two frames of a looping animation: screen 20 x 10 with four colours.
std::vector<uint8_t> AnimatedGif() {
  // The two frames differ on purpose: the first uses the global colours and has a transparent one,
  // while the second has its own table and none. Changing any block here shifts the stream
  // position, percentages and checksums expected below.
  return GifBuilder()
      .Screen(20, 10, 4)
      .LoopExtension(3)
      .GraphicControl(0x05, 10, 3)  // disposal 1, transparent, colour 3
      .Image(3, 2)                  // pixels 0 1 2 3 0 1
      .GraphicControl(0x08, 20, 0)
      .ImageDescriptor(5, 4, 2, 2, 0x80)  // with a local table of two colours
      .ColorTable(2)
      .ImageData(2, std::vector<uint8_t>{0, 1, 1, 0})
      .Trailer()
      .Bytes();
}

// The whole object in its order: the picture starts and ends and the frame list reports after each
// frame; the first frame's pixels are 00 01 02 03 00 01, the second's 00 01 01 00; extensions in
// stream order; the stream position after the trailer (100 bytes).
TEST_F(Inspect, AnimatedGifShowsTheWholeModelInOrder) {
  const Json json = Run("anim.GIF", AnimatedGif(), 0);
  // Percentages follow the stream position: the first frame ends at byte 69 of 100 and the second
  // at 99, just before the one-byte trailer. The header's packed value 129 is 0x81, the flag for a
  // global table plus a size field of 1, giving 2^(1+1) = 4 colours. A frame's "graphic_control"
  // is an index into its own extensions: 1 in the first frame, where the loop comes before it, and
  // 0 in the second.
  const Json expected = Json::parse(R"json(
      {
        "file": "anim.GIF",
        "format": "gif",
        "class": "TGIFImage",
        "loaded": true,
        "error": null,
        "width": 20,
        "height": 10,
        "warnings": [],
        "progress": [
          {
            "sender": "TGIFImage",
            "stage": 0,
            "percent_done": 0,
            "redraw_now": false,
            "message": "Loading..."
          },
          {
            "sender": "TGIFImageList",
            "stage": 1,
            "percent_done": 69,
            "redraw_now": false,
            "message": "Loading..."
          },
          {
            "sender": "TGIFImageList",
            "stage": 1,
            "percent_done": 99,
            "redraw_now": false,
            "message": "Loading..."
          },
          {
            "sender": "TGIFImage",
            "stage": 2,
            "percent_done": 100,
            "redraw_now": true,
            "message": "Loading..."
          }
        ],
        "gif": {
          "stream_position": 100,
          "header": {
            "logical_width": 20,
            "logical_height": 10,
            "packed_fields": 129,
            "background_color_index": 0,
            "pixel_aspect_ratio": 0,
            "global_color_count": 4
          },
          "frames": [
            {
              "left": 0,
              "top": 0,
              "width": 3,
              "height": 2,
              "image_separator": 44,
              "packed_fields": 0,
              "interlaced": false,
              "local_color_count": 0,
              "is_transparent": true,
              "graphic_control": 1,
              "pixel_count": 6,
              "pixels_crc32": "53eace57",
              "extensions": [
                {
                  "kind": "loop",
                  "class": "TGIFAppExtNSLoop",
                  "identification": "NETSCAPE2.0",
                  "loop_count": 3,
                  "buffering_size": 0
                },
                {
                  "kind": "graphic_control",
                  "class": "TGIFGraphicControlExtension",
                  "control_block": [4, 5, 10, 0, 3, 0]
                }
              ]
            },
            {
              "left": 5,
              "top": 4,
              "width": 2,
              "height": 2,
              "image_separator": 44,
              "packed_fields": 128,
              "interlaced": false,
              "local_color_count": 2,
              "is_transparent": false,
              "graphic_control": 0,
              "pixel_count": 4,
              "pixels_crc32": "399d846a",
              "extensions": [
                {
                  "kind": "graphic_control",
                  "class": "TGIFGraphicControlExtension",
                  "control_block": [4, 8, 20, 0, 0, 0]
                }
              ]
            }
          ]
        },
        "jpeg": null
      }
  )json");
  // Key order counts in this comparison, because both sides are ordered_json. A moved field fails
  // the test just as a changed value does.
  EXPECT_EQ(json, expected) << json.dump(2);
}

TEST_F(Inspect, PixelsSwitchAddsEachBufferInBase64) {
  const Json json = Run("anim.gif", AnimatedGif(), 0, {"--pixels"});
  const Json& frames = json["gif"]["frames"];
  ASSERT_EQ(frames.size(), 2u);
  // Six bytes fill two base64 groups exactly, so there is no padding; the four bytes of the second
  // frame need "==".
  EXPECT_EQ(frames[0]["pixels"], "AAECAwAB");  // 00 01 02 03 00 01
  EXPECT_EQ(frames[1]["pixels"], "AAEBAA==");  // 00 01 01 00
  // The switch appends its field at the end, so the fields before it stay where they are without
  // the switch.
  EXPECT_EQ(Keys(frames[0]).back(), "pixels");
}

TEST_F(Inspect, EveryExtensionKindInStreamOrder) {
  // Introducer, label, the block size 0x0C and the 12 bytes it announces. The text itself follows
  // as sub-blocks from the builder.
  std::vector<uint8_t> text = {0x21, 0x01, 0x0C, 1, 0, 2, 0, 16, 0, 8, 0, 8, 8, 1, 0};
  // All six extensions stand before the only image, so they all end up in that frame's list. They
  // include bytes above 127 in texts and in an identification, to test the conversion to UTF-8.
  const std::vector<uint8_t> bytes =
      GifBuilder()
          .Screen(4, 2, 2)
          .Raw(text)
          .SubBlocks({{'H', 'i'}, {0xE9, '!'}})
          .Comment({"Quorvel", std::string("caf\xE9", 4), "\xC3\xA9"})
          .Application("ANIMEXTS1.0", {{0x02, 0x00, 0x10, 0x00, 0x00}, {0x01, 0x05, 0x00}})
          .Application(std::string("ABCDEFGH\xFF"
                                   "12",
                                   11),
                       {{1, 2, 3}, {4}})
          // Block size 12 names no identification: the plain kind, its data dropped.
          .Raw({0x21, 0xFF, 0x0C})
          .Text("MYAPPLIC1.0X")
          .SubBlocks({{9, 9}})
          .GraphicControl(0x00, 0, 0)
          .Image(4, 2)
          .Trailer()
          .Bytes();
  const Json json = Run("kinds.gif", bytes, 0);
  ASSERT_EQ(json["gif"]["frames"].size(), 1u);
  const Json& frame = json["gif"]["frames"][0];
  const Json& ext = frame["extensions"];
  // Must hold before the loop below, which indexes the list by the position of each expected kind.
  ASSERT_EQ(ext.size(), 6u);

  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"plain_text", "TGIFTextExtension"},
      {"comment", "TGIFCommentExtension"},
      {"loop", "TGIFAppExtNSLoop"},
      {"unknown_application", "TGIFUnknownAppExtension"},
      {"application", "TGIFApplicationExtension"},
      {"graphic_control", "TGIFGraphicControlExtension"}};
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(ext[i]["kind"], kinds[i].first) << i;
    EXPECT_EQ(ext[i]["class"], kinds[i].second) << i;
  }
  EXPECT_EQ(Keys(ext[0]), (std::vector<std::string>{"kind", "class", "text_block", "lines"}));
  // The block is shown with its leading size byte, so 13 numbers appear for 12 bytes of content.
  EXPECT_EQ(Ints(ext[0]["text_block"]),
            (std::vector<int>{12, 1, 0, 2, 0, 16, 0, 8, 0, 8, 8, 1, 0}));
  // Bytes above 127 become the code point of the same number.
  EXPECT_EQ(ext[0]["lines"], (Json::array({"Hi", "\xC3\xA9!"})));
  // Even bytes that would read as UTF-8 are taken one by one.
  EXPECT_EQ(ext[1]["lines"], (Json::array({"Quorvel", "caf\xC3\xA9", "\xC3\x83\xC2\xA9"})));

  EXPECT_EQ(Keys(ext[2]), (std::vector<std::string>{"kind", "class", "identification", "loop_count",
                                                    "buffering_size"}));
  EXPECT_EQ(ext[2]["identification"], "ANIMEXTS1.0");
  // The sub-block 01 05 00 carries the count as a little-endian 16-bit number, here 5.
  EXPECT_EQ(ext[2]["loop_count"], 5);
  // Taken from 02 00 10 00 00: the four bytes after the leading 2 are little-endian and give
  // 0x1000, or 4096. This block comes before the loop count in the stream, and both values are
  // still found.
  EXPECT_EQ(ext[2]["buffering_size"], 0x1000);

  EXPECT_EQ(Keys(ext[3]),
            (std::vector<std::string>{"kind", "class", "identification", "block_sizes"}));
  // Byte FF becomes code point U+00FF, which takes two bytes in UTF-8. The literal is split
  // because the digits of "12" would otherwise be read as part of the hex escape.
  EXPECT_EQ(ext[3]["identification"],
            "ABCDEFGH\xC3\xBF"
            "12");
  // Only the lengths of the data blocks are shown, 3 for {1, 2, 3} and 1 for {4}, not their bytes.
  EXPECT_EQ(Ints(ext[3]["block_sizes"]), (std::vector<int>{3, 1}));

  EXPECT_EQ(Keys(ext[4]), (std::vector<std::string>{"kind", "class", "identification"}));
  // The stream announces 12 characters, "MYAPPLIC1.0X"; the first 11 are kept as the
  // identification and the X is dropped.
  EXPECT_EQ(ext[4]["identification"], "MYAPPLIC1.0");

  // The graphic control is the last of the six extensions, hence index 5. Its flags are 0, so the
  // frame is not transparent although the extension is present.
  EXPECT_EQ(frame["graphic_control"], 5);
  EXPECT_EQ(frame["is_transparent"], false);
}

TEST_F(Inspect, FailedGifShowsThePartialModelAndThePositionPutBack) {
  // One good frame, then an extension label nobody knows.
  const std::vector<uint8_t> bytes = GifBuilder()
                                         .Screen(8, 6, 2)
                                         .Comment({"first"})
                                         .Image(2, 2)
                                         .Raw({0x21, 0x77, 0x01, 0x00, 0x00})
                                         .Image(2, 2)
                                         .Trailer()
                                         .Bytes();
  const Json json = Run("broken.gif", bytes, 1);
  EXPECT_EQ(json["loaded"], false);
  // The extra parentheses keep the preprocessor from splitting the braced list into several macro
  // arguments at its commas.
  EXPECT_EQ(json["error"],
            (Json{{"class", "GIFException"}, {"message", "Unknown extension type"}}));
  // The size comes from the screen descriptor, which was read before the failure, so it is still
  // reported.
  EXPECT_EQ(json["width"], 8);
  EXPECT_EQ(json["height"], 6);
  const Json& gif = json["gif"];
  // A failed load moves the stream back to where it started, although a whole frame had already
  // been read.
  EXPECT_EQ(gif["stream_position"], 0);
  EXPECT_EQ(gif["header"]["global_color_count"], 2);
  // Reading stops at the unknown label, so the second image after it does not appear.
  ASSERT_EQ(gif["frames"].size(), 1u);
  EXPECT_EQ(gif["frames"][0]["extensions"][0]["lines"], Json::array({"first"}));
  EXPECT_EQ(gif["frames"][0]["pixels_crc32"], "8bb98613");  // crc32 of 00 01 02 03
  // The failed load still ends its progress, at 0 percent.
  ASSERT_FALSE(json["progress"].empty());
  EXPECT_EQ(json["progress"].back()["sender"], "TGIFImage");
  EXPECT_EQ(json["progress"].back()["stage"], 2);
  EXPECT_EQ(json["progress"].back()["percent_done"], 0);
}

TEST_F(Inspect, WarningsComeInOrderWithTheirSenders) {
  // A frame of size 0 takes the screen's size; a stray byte after it ends the blocks and then
  // fails the trailer check.
  const std::vector<uint8_t> bytes = GifBuilder()
                                         .Screen(4, 2, 4)
                                         .ImageDescriptor(0, 0, 0, 0)
                                         .ImageData(2, std::vector<uint8_t>{0, 1, 2, 3, 3, 2, 1, 0})
                                         .U8(0x99)
                                         .Bytes();
  // Exit code 0 is expected: warnings are listed but do not make the load fail.
  const Json json = Run("warned.gif", bytes, 0);
  EXPECT_EQ(json["loaded"], true);
  const Json& warnings = json["warnings"];
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"TGIFSubImage", "Image exceeds Logical Screen size"},
      {"TGIFImageList", "Unknown GIF block type"},
      {"TGIFTrailer", "Invalid Image trailer"}};
  // Checked before the loop, because a missing warning would otherwise lead to an index past the
  // end.
  ASSERT_EQ(warnings.size(), expected.size()) << warnings.dump();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Keys(warnings[i]), (std::vector<std::string>{"sender", "severity", "message"}));
    EXPECT_EQ(warnings[i]["sender"], expected[i].first) << i;
    EXPECT_EQ(warnings[i]["severity"], 1) << i;
    EXPECT_EQ(warnings[i]["message"], expected[i].second) << i;
  }
  ASSERT_EQ(json["gif"]["frames"].size(), 1u);
  EXPECT_EQ(json["gif"]["frames"][0]["width"], 4);
  // The frame took over the screen's 4 x 2, and the eight values in the image data fill it
  // exactly.
  EXPECT_EQ(json["gif"]["frames"][0]["pixel_count"], 8);
}

TEST_F(Inspect, OtherFormatsAndFailuresOutsideTheGifReader) {
  struct Case {
    std::string Name;
    std::vector<uint8_t> Bytes;  // empty: no file is written
    // JSON values instead of strings, because both are null when the extension belongs to no
    // registered format.
    Json Format;
    Json Class;
    int Width;
    int Height;
    std::string ErrorClass;  // empty: the load succeeds
    // Left empty next to an error class, it means that the message is not compared.
    std::string ErrorMessage;
  };
  const std::vector<Case> cases = {
      {"a.bmp", test::MakeBmp(120, 80), "bmp", "TBitmap", 120, 80, "", ""},
      {"b.JPEG", test::MakeJpeg(33, 17, false), "jpeg", "TJPEGImage", 33, 17, "", ""},
      {"c.jpg", {0xFF, 0xD8, 0x00, 0x11}, "jpg", "TJPEGImage", 0, 0, "EJPEG", ""},
      {"d.ico", {9, 9, 9}, "ico", "TIcon", 0, 0, "EInvalidGraphic", "Symbol ist ung\xC3\xBCltig"},
      {"e.xyz",
       {1},
       nullptr,
       nullptr,
       0,
       0,
       "EInvalidGraphic",
       "Unbekannte Bilddateierweiterung (.xyz)"},
      {"missing.gif", {}, "gif", "TGIFImage", 0, 0, "EFOpenError", ""},
  };
  for (const Case& c : cases) {
    // Run has its own checks, and this adds the file name to their failure messages too.
    SCOPED_TRACE(c.Name);
    const bool fails = !c.ErrorClass.empty();
    const Json json = Run(c.Name, c.Bytes, fails ? 1 : 0);
    EXPECT_EQ(json["file"], c.Name);
    // The format is the registered spelling and not the one in the file name: "b.JPEG" gives
    // "jpeg", while "c.jpg" gives "jpg".
    EXPECT_EQ(json["format"], c.Format);
    EXPECT_EQ(json["class"], c.Class);
    EXPECT_EQ(json["loaded"], !fails);
    EXPECT_EQ(json["width"], c.Width);
    EXPECT_EQ(json["height"], c.Height);
    EXPECT_EQ(json["warnings"], Json::array());
    EXPECT_EQ(json["progress"], Json::array());
    // A GIF that could not be opened was never read: no model.
    EXPECT_TRUE(json["gif"].is_null());
    if (fails) {
      EXPECT_EQ(json["error"]["class"], c.ErrorClass);
      if (!c.ErrorMessage.empty()) {
        EXPECT_EQ(json["error"]["message"], c.ErrorMessage);
      }
    } else {
      EXPECT_TRUE(json["error"].is_null());
    }
  }
}

TEST_F(Inspect, FileNamesThatAreNotUtf8StayValidJson) {
  // On its own the byte E9 is not valid UTF-8. It is printed as the code point of the same number,
  // U+00E9, which UTF-8 writes as C3 A9.
  const std::string name = "bild\xE9.bmp";
  const Json json = Run(name, test::MakeBmp(3, 4), 0);
  EXPECT_EQ(json["file"], "bild\xC3\xA9.bmp");
  EXPECT_EQ(json["width"], 3);
}

TEST_F(Inspect, JpegShowsTheStoredSizeAndTheOrientation) {
  // Orientation 6 (a quarter turn) in a little-endian EXIF block: the sides swap.
  std::vector<uint8_t> exif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                               0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> turned = test::MakeJpeg(40, 30, false);
  // The segment length counts its own two bytes but not the marker: 32 bytes of EXIF data plus 2
  // make 34. It is stored high byte first, and the fixed 0 works only while the total stays below
  // 256.
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, static_cast<uint8_t>(exif.size() + 2)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  // Inserted right after the two-byte start marker, so that the file still begins as a JPEG must.
  turned.insert(turned.begin() + 2, segment.begin(), segment.end());
  Json json = Run("turned.jpg", turned, 0);
  EXPECT_EQ(json["width"], 30);
  EXPECT_EQ(json["height"], 40);
  // The frame fields keep the stored 40 x 30, while width and height above show the size after the
  // turn.
  EXPECT_EQ(json["jpeg"], (Json{{"frame_width", 40}, {"frame_height", 30}, {"orientation", 6}}));

  json = Run("plain.jpg", test::MakeJpeg(40, 30, false), 0);
  EXPECT_EQ(json["width"], 40);
  EXPECT_EQ(json["jpeg"],
            (Json{{"frame_width", 40}, {"frame_height", 30}, {"orientation", nullptr}}));
  // A file that could not be read has no frame header to show.
  json = Run("missing.jpg", {}, 1);
  EXPECT_TRUE(json["jpeg"].is_null());
}

TEST_F(Inspect, SeveralFilesGiveOneCompactObjectPerLineInOrder) {
  test::WriteBytes(dir / "a.bmp", test::MakeBmp(5, 6));
  test::WriteBytes(dir / "b.gif", AnimatedGif());
  test::WriteBytes(dir / "c.jpg", {0xFF, 0xD8, 0x00});
  // The same GIF comes first and fourth, with other formats and a failing file in between, to show
  // that nothing carries over from one file to the next.
  const std::vector<std::string> files = {"b.gif", "a.bmp", "c.jpg", "b.gif", "nix.png"};
  // Called directly, because the fixture's Run expects a single JSON document and these runs print
  // several.
  ProgramResult r = test::RunProgram(kProgram, files, dir.Path());
  EXPECT_EQ(r.ExitCode, 1);  // c.jpg and nix.png did not load
  EXPECT_EQ(r.Stderr, "");
  std::vector<Json> lines;
  size_t start = 0;
  // Cuts the output at each line break and parses every piece alone, so an object spread over
  // several lines would fail here. Afterwards start lies just past the last line break.
  for (size_t end; (end = r.Stdout.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(Json::parse(r.Stdout.substr(start, end - start)));
  }
  EXPECT_EQ(start, r.Stdout.size());  // the last line ends too
  ASSERT_EQ(lines.size(), files.size()) << r.Stdout;
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(lines[i]["file"], files[i]) << i;
  EXPECT_EQ(lines[1]["width"], 5);
  EXPECT_EQ(lines[2]["error"]["class"], "EJPEG");
  EXPECT_EQ(lines[4]["error"]["class"], "EInvalidGraphic");
  // Each file loads as in a run of its own: the second GIF gives the first one's object whole.
  const Json one = Run("b.gif", {}, 0);
  // Compares the entire object, including progress and stream position, with that of a separate
  // run.
  EXPECT_EQ(lines[0], one);
  EXPECT_EQ(lines[3], one);

  // All loaded: exit 0; --pixels applies to every file.
  r = test::RunProgram(kProgram, {"a.bmp", "--pixels", "b.gif"}, dir.Path());
  EXPECT_EQ(r.ExitCode, 0);
  const size_t newline = r.Stdout.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // Everything after the first line break is the second file's object. The switch stands between
  // the two files on the command line and still takes effect.
  EXPECT_EQ(Json::parse(r.Stdout.substr(newline + 1))["gif"]["frames"][0]["pixels"], "AAECAwAB");
}

TEST_F(Inspect, UsageErrorsPrintNothingButTheUsageLine) {
  // In turn: no arguments, a switch without a file, an empty file name and an unknown switch.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--pixels"}, {"a.gif", ""}, {"--frames", "a.gif"}}) {
    const ProgramResult r = test::RunProgram(kProgram, arguments, dir.Path());
    // Exit code 2 sets a wrong call apart from a file that failed to load, which gives 1. The
    // empty standard output shows that not even the valid name in the list was processed.
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr, "usage: quorvel-inspect [--pixels] FILE...\n");
  }
}

TEST_F(Inspect, VersionAndHelpAnswerOnStandardOutput) {
  ProgramResult r = test::RunProgram(kProgram, {"--version"}, dir.Path());
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Stdout, "quorvel-inspect 1.0.0.0\n");
  r = test::RunProgram(kProgram, {"--help"}, dir.Path());
  EXPECT_EQ(r.ExitCode, 0);
  // Only the beginning is compared, so the help may go on after the usage line. Here it goes to
  // standard output, whereas a usage error prints it on standard error.
  EXPECT_EQ(r.Stdout.rfind("usage: quorvel-inspect [--pixels] FILE...\n", 0), 0u);
  EXPECT_EQ(r.Stderr, "");
  // Among files they are unknown switches.
  EXPECT_EQ(test::RunProgram(kProgram, {"--version", "a.gif"}, dir.Path()).ExitCode, 2);
}

}  // namespace
}  // namespace qv
