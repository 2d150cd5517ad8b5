#pragma once

// A UTF-8 document's XML declaration as Blink's XML parser takes it, where that differs from
// expat (Chromium 156, tried value by value):
// - the version must be "1." and one or more digits: "1.1" and "1.01" are read, "2.0", "1", "1."
//   and "1.0 " leave the document unread; expat takes any value of name characters;
// - the encoding's value is not a name: "-x", "", "x y", "a+b" or "\u00FC" are read (a UTF-8
//   document stays UTF-8 whatever it declares), where expat wants a letter and then letters,
//   digits, '.', '_' or '-'. The browser reads the value as an attribute's: '<', an '&' outside
//   a reference ("&amp;", "&#65;"), a control character, bytes that are not UTF-8, and "?>"
//   leave the document unread, as with expat.
// Everything else about the declaration (its form, the order of its parts, standalone) expat
// decides as the browser does.

#include <cstddef>
#include <cstdint>

#include "web/formats.h"

namespace qv::web {

struct TXmlDeclarationRule {
  // The version is not the browser's: the document is not shown. Its line, counted as expat does.
  bool BadVersion = false;
  uint64_t VersionLine = 0;
  // The encoding part ("encoding", '=' and the quoted value) the browser reads and expat would
  // not: to be blanked, its line breaks kept, before expat reads the document. Empty when none.
  size_t EncodingBegin = 0;
  size_t EncodingEnd = 0;
};

TXmlDeclarationRule ReadXmlDeclarationRule(TBytes document);

}  // namespace qv::web
