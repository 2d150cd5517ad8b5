/*
 * Turns a GIF object model into JSON, reading the model without changing it. DumpGif builds the
 * header and then one object per frame, and each frame in turn lists its extensions through
 * DumpExtension. The JSON type keeps keys in the order they are assigned, so the order of the
 * statements is the order of the output. Lists start as explicit arrays, because a default JSON
 * value is null and an empty list would otherwise print as null. Raw text bytes pass through
 * BytesToUtf8 on the way, since the JSON library refuses to print strings that are not valid
 * UTF-8.
 */
#include "tools/gif_dump.h"

#include <zlib.h>

#include <cstdio>
#include <span>

#include "gif/extension_types.h"
#include "gif/frames.h"
#include "gif/header.h"
#include "json/json_text.h"

namespace qv::inspect {
namespace {

using json::Base64;
using json::BytesToUtf8;

using Json = nlohmann::ordered_json;

template <size_t N>
Json IntArray(const std::array<uint8_t, N>& bytes) {
  Json array = Json::array();
  for (const uint8_t b : bytes) array.push_back(int{b});
  return array;
}

Json Lines(const TGIFStringList& lines) {
  Json array = Json::array();
  for (const std::string_view line : lines) array.push_back(BytesToUtf8(line));
  return array;
}

Json DumpHeader(const TGIFHeader& header) {
  Json json;
  json["logical_width"] = header.LogicalScreenWidth();
  json["logical_height"] = header.LogicalScreenHeight();
  json["packed_fields"] = header.PackedFields();
  json["background_color_index"] = header.BackgroundColorIndex();
  json["pixel_aspect_ratio"] = header.PixelAspectRatio();
  json["global_color_count"] = header.GlobalColorMap().ColorCount();
  return json;
}

// The fields that all three application kinds share; the caller adds the ones special to its kind,
// which therefore come after these.
Json Identified(const char* kind, const TGIFApplicationExtension& app) {
  Json json;
  json["kind"] = kind;
  json["class"] = app.ClassName();
  json["identification"] = BytesToUtf8(std::span<const uint8_t>(app.Identification()));
  return json;
}

// The most specific kinds are asked first: the loop and unknown kinds are application kinds.
Json DumpExtension(const TGIFExtension& extension) {
  if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) {
    Json json = Identified("loop", *loop);
    json["loop_count"] = loop->LoopCount();
    json["buffering_size"] = loop->BufferingSize();
    return json;
  }
  if (const auto* unknown = dynamic_cast<const TGIFUnknownAppExtension*>(&extension)) {
    Json json = Identified("unknown_application", *unknown);
    Json sizes = Json::array();
    // Just the length of each block is recorded, not its contents.
    for (const auto& block : unknown->DataBlocks()) sizes.push_back(int{block->ByteCount()});
    json["block_sizes"] = std::move(sizes);
    return json;
  }
  // Reached by application extensions that are neither of the two above. Asked earlier, this cast
  // would also match those and lose their loop count or block sizes.
  if (const auto* app = dynamic_cast<const TGIFApplicationExtension*>(&extension)) {
    return Identified("application", *app);
  }
  Json json;
  if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) {
    json["kind"] = "graphic_control";
    json["class"] = control->ClassName();
    json["control_block"] = IntArray(control->ControlBlock());
  } else if (const auto* text = dynamic_cast<const TGIFTextExtension*>(&extension)) {
    json["kind"] = "plain_text";
    json["class"] = text->ClassName();
    json["text_block"] = IntArray(text->TextBlock());
    json["lines"] = Lines(text->TextLines());
  } else if (const auto* comment = dynamic_cast<const TGIFCommentExtension*>(&extension)) {
    json["kind"] = "comment";
    json["class"] = comment->ClassName();
    json["lines"] = Lines(comment->TextLines());
  } else {
    // No other kind is built today; a new one still shows up under its own name.
    json["kind"] = nullptr;
    json["class"] = extension.ClassName();
  }
  return json;
}

// The inner call with Z_NULL yields zlib's starting value. The mask keeps 32 bits where unsigned
// long is wider, so the text is always 8 digits plus the closing null. No bytes at all give
// "00000000".
std::string Crc32Hex(std::span<const uint8_t> bytes) {
  const unsigned long crc = crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), bytes.size());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc & 0xFFFFFFFFUL);
  return hex;
}

Json DumpFrame(const TGIFSubImage& frame, const GifDumpOptions& options) {
  const TGIFExtensionList& extensions = frame.Extensions();
  Json json;
  json["left"] = frame.ImageLeft();
  json["top"] = frame.ImageTop();
  json["width"] = frame.ImageWidth();
  json["height"] = frame.ImageHeight();
  json["image_separator"] = frame.ImageSeparator();
  json["packed_fields"] = frame.PackedFields();
  json["interlaced"] = frame.IsInterlaced();
  json["local_color_count"] = frame.LocalColorMap().ColorCount();
  json["is_transparent"] = frame.IsTransparent();
  // Set to null first, so the key keeps its place and stays null when the frame has no graphic
  // control extension.
  json["graphic_control"] = nullptr;
  for (int i = 0; i < extensions.ItemCount(); ++i) {
    // Compares addresses, not contents, to find the very object the frame uses. The number is an
    // index into this frame's "extensions" list: a comment followed by the control block gives 1.
    if (&extensions.ExtensionAt(i) == frame.GraphicControl()) {
      json["graphic_control"] = i;
      break;
    }
  }
  json["pixel_count"] = frame.PixelCount();
  const uint8_t* pixels = frame.Pixels();
  // Without a buffer the span is empty whatever PixelCount says, so a frame whose pixels were
  // never allocated is not read.
  const std::span<const uint8_t> buffer =
      pixels == nullptr ? std::span<const uint8_t>()
                        : std::span<const uint8_t>(pixels, static_cast<size_t>(frame.PixelCount()));
  if (pixels == nullptr) {
    // Null tells a frame without a buffer apart from an empty one, whose checksum would be
    // "00000000".
    json["pixels_crc32"] = nullptr;
  } else {
    json["pixels_crc32"] = Crc32Hex(buffer);
  }
  Json list = Json::array();
  for (int i = 0; i < extensions.ItemCount(); ++i) {
    list.push_back(DumpExtension(extensions.ExtensionAt(i)));
  }
  json["extensions"] = std::move(list);
  // The key is left out, not set to null, when pixels were not asked for or there is no buffer.
  if (options.Pixels && pixels != nullptr) json["pixels"] = Base64(buffer);
  return json;
}

}  // namespace

// The position is copied as the caller recorded it; it cannot be derived from the image. A model
// left by a failed load is dumped with the frames it has, and with none "frames" is an empty
// array.
Json DumpGif(const TGIFImage& image, int64_t streamPosition, const GifDumpOptions& options) {
  Json json;
  json["stream_position"] = streamPosition;
  json["header"] = DumpHeader(image.HeaderItem());
  Json frames = Json::array();
  const TGIFImageList& list = image.FrameList();
  for (int i = 0; i < list.ItemCount(); ++i) frames.push_back(DumpFrame(list.FrameAt(i), options));
  json["frames"] = std::move(frames);
  return json;
}

}  // namespace qv::inspect
