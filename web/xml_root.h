#pragma once

// The root element of an XML document, with the document's well-formedness, as expat reads it in
// namespace mode (names "uri\x01local", or the local name outside any namespace; namespace
// declarations left out; values normalized as for CDATA attributes).
//
// Most SVG files are plain: UTF-8, no document type, the five predefined entities. For them a
// reader of our own tells the same as expat at a fraction of its cost (expat spends about 15 us
// on a 1.5 KB drawing, most of a sizes run's time for SVG). Whatever it does not handle, and
// every document it finds not well-formed, goes to expat, which gives the verdict and the line of
// the fault: the plain reader only ever says "well-formed, with this root" where expat says the
// same, but for names above ASCII. Those it takes as XML 1.0's fifth edition has them, as the
// browser's parser does; expat keeps to the older tables, which lack some.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/formats.h"

namespace qv::web {

inline constexpr char kXmlNamespaceSeparator = '\x01';

struct TXmlAttribute {
  std::string Name;
  std::string Value;
  bool operator==(const TXmlAttribute&) const = default;
};

struct TXmlRoot {
  std::string Name;
  std::vector<TXmlAttribute> Attributes;  // in document order
  bool operator==(const TXmlRoot&) const = default;
};

struct TXmlReading {
  std::optional<TXmlRoot> Root;  // set when the document is well-formed
  bool NoMemory = false;         // expat could not make its parser
  uint64_t ErrorLine = 0;        // of the fault, when the document is not well-formed
};

// The plain reader first, expat for the rest. UTF-8, or UTF-16 after a byte-order mark.
TXmlReading ReadXmlRoot(TBytes document);

// expat alone.
TXmlReading ReadXmlRootWithExpat(TBytes document);

// The plain reader alone: the root of a well-formed plain document; nothing for a document it
// does not handle or finds at fault (which expat then reads). nonAsciiNames, where given, tells
// whether it read a name above ASCII.
std::optional<TXmlRoot> ReadPlainXmlRoot(TBytes document, bool* nonAsciiNames = nullptr);

// A reference after its '&' (at then points past it): the code point it stands for; false for
// one the plain reader does not take (an entity of a document type, a character that is none,
// more than 7 digits).
bool ParseXmlReference(const uint8_t*& at, const uint8_t* end, uint32_t& codePoint);

}  // namespace qv::web
