#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/object.h"

namespace qv {

enum class TSeekOrigin { Beginning, Current, End };

// A readable, seekable byte stream. Positions may run past the end (a relative seek is not checked
// against the size); reads there deliver nothing. Positions never go below 0.
class TStream : public TObject {
 public:
  // Reads up to count bytes; answers how many were delivered (0 at or past the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Moves the position and answers the new one.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
};

// A stream over bytes held in memory (copied in, owned by the stream).
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit TMemoryStream(std::vector<uint8_t>&& bytes) : bytes_(std::move(bytes)) {}

  const char* ClassName() const override { return "TMemoryStream"; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace qv
