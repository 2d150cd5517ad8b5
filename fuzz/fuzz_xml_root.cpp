// The plain XML reader against expat on arbitrary bytes: wherever the plain reader gives a root,
// expat must find the document well-formed and give the same root; only names above ASCII, which
// the plain reader takes by the newer tables, may make expat find a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "web/xml_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::web::TBytes document(data, size);
  bool nonAsciiNames = false;
  const std::optional<qv::web::TXmlRoot> plain =
      qv::web::ReadPlainXmlRoot(document, &nonAsciiNames);
  if (!plain) return 0;
  const qv::web::TXmlReading expat = qv::web::ReadXmlRootWithExpat(document);
  if (!expat.Root && nonAsciiNames) return 0;
  if (!expat.Root) {
    std::fprintf(stderr, "plain reader took a document expat finds at fault on line %llu\n",
                 static_cast<unsigned long long>(expat.ErrorLine));
    std::abort();
  }
  if (!(*expat.Root == *plain)) {
    std::fprintf(stderr, "roots differ: plain %s (%zu attributes), expat %s (%zu attributes)\n",
                 plain->Name.c_str(), plain->Attributes.size(), expat.Root->Name.c_str(),
                 expat.Root->Attributes.size());
    std::abort();
  }
  return 0;
}
