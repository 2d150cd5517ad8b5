// html5lib's tree-construction tests through our page reader: for every test, the picture
// elements (img, input of type image, source in picture) and their src, srcset, width and height
// equal to the expected tree's. The suite is not in the repository: fetch
// github:html5lib/html5lib-tests (a commit before the tests moved to WPT) and name its folder in
// QUORVEL_HTML5LIB_TESTS; without it the program says so and exits 77 (skipped). Tests with
// scripting on, and fragment tests, are counted apart (the page tool reads whole documents with
// scripting off).
//   html5lib_tree_suite [-v]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pages/html_scan.h"
#include "suite_files.h"

namespace {

struct TTest {
  std::string Data;
  std::vector<std::string> Document;
  bool Fragment = false;
  bool ScriptOn = false;
};

std::vector<TTest> ReadTests(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<TTest> tests;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line == "#data") {
      tests.emplace_back();
      section = "data";
      continue;
    }
    if (tests.empty()) continue;
    TTest& t = tests.back();
    if (!line.empty() && line[0] == '#' &&
        (line == "#errors" || line == "#new-errors" || line == "#document" ||
         line == "#document-fragment" || line == "#script-on" || line == "#script-off")) {
      section = line.substr(1);
      if (section == "document-fragment") t.Fragment = true;
      if (section == "script-on") t.ScriptOn = true;
      continue;
    }
    if (section == "data") {
      if (!t.Data.empty() || line.empty()) t.Data += t.Data.empty() && line.empty() ? "" : "\n";
      t.Data += line;
    } else if (section == "document") {
      t.Document.push_back(line);
    }
  }
  // The data's last line end belongs to the format, not to the page.
  return tests;
}

// One picture element: its kind and the four attributes as "name=value" (absent: "-").
std::string Describe(const std::string& kind, const std::string& src, const std::string& srcset,
                     const std::string& width, const std::string& height) {
  return kind + " src=" + src + " srcset=" + srcset + " width=" + width + " height=" + height;
}

std::vector<std::string> Expected(const std::vector<std::string>& document) {
  struct TNode {
    size_t Depth;
    std::string Name;
  };
  std::vector<std::string> out;
  std::vector<TNode> open;  // ancestors of the line being read
  // A picture element is complete when a line at its depth or above comes.
  struct TPending {
    size_t Depth;
    std::string Kind;
    std::string Src = "-", Srcset = "-", Width = "-", Height = "-", Type;
    bool Active = false;
  } pending;
  const auto flush = [&] {
    if (!pending.Active) return;
    if (pending.Kind != "input" || pending.Type == "image") {
      out.push_back(
          Describe(pending.Kind, pending.Src, pending.Srcset, pending.Width, pending.Height));
    }
    pending.Active = false;
  };
  for (const std::string& raw : document) {
    if (raw.size() < 2 || raw[0] != '|') continue;  // text lines go on over several lines
    const std::string body = raw.substr(2);
    const size_t spaces = body.find_first_not_of(' ');
    if (spaces == std::string::npos) continue;
    const size_t depth = spaces / 2;
    const std::string node = body.substr(spaces);
    if (pending.Active && depth <= pending.Depth) flush();
    if (pending.Active && depth == pending.Depth + 1 && node[0] != '<' && node[0] != '"') {
      const size_t eq = node.find('=');
      if (eq != std::string::npos) {
        const std::string name = node.substr(0, eq);
        std::string value = node.substr(eq + 2);
        if (!value.empty() && value.back() == '"') value.pop_back();
        if (name == "src") pending.Src = value;
        if (name == "srcset") pending.Srcset = value;
        if (name == "width") pending.Width = value;
        if (name == "height") pending.Height = value;
        if (name == "type") {
          std::transform(value.begin(), value.end(), value.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          pending.Type = value;
        }
      }
      continue;
    }
    while (!open.empty() && open.back().Depth >= depth) open.pop_back();
    if (node.size() > 2 && node[0] == '<' && node.back() == '>' && node[1] != '!' &&
        node[1] != '?') {
      const std::string name = node.substr(1, node.size() - 2);  // "svg image" when namespaced
      const std::string parent = open.empty() ? "" : open.back().Name;
      if (name == "img" || name == "input" || (name == "source" && parent == "picture")) {
        pending = {};
        pending.Depth = depth;
        pending.Kind = name;
        pending.Active = true;
      }
      open.push_back({depth, name});
    } else if (node == "content") {
      open.push_back({depth, "content"});  // a template's contents
    }
  }
  flush();
  return out;
}

std::vector<std::string> Ours(const std::string& data) {
  std::vector<std::string> out;
  const std::span<const uint8_t> page(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  const auto value = [](const std::optional<qv::pages::TAttribute>& a) {
    return a ? a->Value : std::string("-");
  };
  qv::pages::ScanPage(page, [&](const qv::pages::TPictureElement& e) {
    const std::string kind = e.Kind == qv::pages::TElementKind::Img          ? "img"
                             : e.Kind == qv::pages::TElementKind::InputImage ? "input"
                                                                             : "source";
    out.push_back(Describe(kind, value(e.Src), value(e.Srcset), value(e.Width), value(e.Height)));
  });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
  const auto files = qv::test::Html5libFiles("tree-construction", ".dat");
  if (!files) return 77;
  size_t passed = 0, failed = 0, apart = 0;
  for (const auto& file : *files) {
    for (const TTest& t : ReadTests(file)) {
      if (t.Fragment || t.ScriptOn) {
        ++apart;
        continue;
      }
      const std::vector<std::string> expected = Expected(t.Document), ours = Ours(t.Data);
      if (expected == ours) {
        ++passed;
        continue;
      }
      ++failed;
      if (verbose) {
        std::cout << file.filename().string() << ": " << t.Data << "\n";
        for (const auto& e : expected) std::cout << "  expected " << e << "\n";
        for (const auto& o : ours) std::cout << "  ours     " << o << "\n";
      }
    }
  }
  std::cout << "html5lib tree-construction tests: " << passed << " passed, " << failed
            << " failed, " << apart << " with scripting on or fragments, not run\n";
  return failed == 0 ? 0 : 1;
}
