#include <iconv.h>

#include <cerrno>

#include "platform/system.h"

namespace qv::sys {
namespace {

// The WHATWG names whose iconv names differ; the others are iconv's names too. Shift_JIS and
// EUC-KR are the browsers' supersets of them (Microsoft's code pages 932 and 949), Big5 the
// Hong Kong one.
struct TIconvName {
  std::string_view Encoding;
  const char* Iconv;
};
constexpr TIconvName kIconvNames[] = {
    {"Shift_JIS", "CP932"},
    {"EUC-KR", "CP949"},
    {"Big5", "BIG5-HKSCS"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"macintosh", "MACINTOSH"},
    {"windows-874", "CP874"},
};

class TIconv {
 public:
  explicit TIconv(const char* from) : handle_(iconv_open("UTF-8", from)) {}
  ~TIconv() {
    if (Open()) iconv_close(handle_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Open() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

bool DecodeToUtf8(std::string_view encoding, std::string_view bytes, std::string& utf8) {
  std::string name(encoding);
  for (const TIconvName& n : kIconvNames) {
    if (n.Encoding == encoding) name = n.Iconv;
  }
  const TIconv converter(name.c_str());
  if (!converter.Open()) return false;
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write there
  size_t inLeft = bytes.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
    utf8.append(buffer, static_cast<size_t>(out - buffer));
    if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: a byte that begins no character, or a sequence cut by the end.
    utf8 += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

}  // namespace qv::sys
