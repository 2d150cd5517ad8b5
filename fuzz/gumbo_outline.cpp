// The page's document as libgumbo builds it, written out, for fuzz_pages: a second parser's view
// of whether a fix changed anything but the sizes of picture elements. Only pages this parser
// reads as a browser does are compared (no repeated attribute names, no characters it replaces).
#include "gumbo_outline.h"

#include <gumbo.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::fuzz {
namespace {

// Gumbo's memory comes from an arena that goes at once with the scan: gumbo frees its tree
// recursively, which a deeply nested page would turn into a stack overflow, and the tree is
// walked here without recursion.
class TArena {
 public:
  static void* Allocate(void* self, size_t size) { return static_cast<TArena*>(self)->Take(size); }
  static void Release(void*, void*) {}

 private:
  void* Take(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (size > kBlock / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
      return blocks_.back().get();
    }
    if (blocks_.empty() || used_ + size > kBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlock));
      currentStart_ = blocks_.back().get();
      used_ = 0;
    }
    void* at = currentStart_ + used_;
    used_ += size;
    return at;
  }

  static constexpr size_t kBlock = 256 * 1024;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* currentStart_ = nullptr;  // the block being filled
  size_t used_ = 0;
};

bool IsElement(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// The page's tree, its memory in the arena. Columns count a tab as one character.
const GumboNode& Parse(std::span<const uint8_t> page, TArena& arena, int tabStop = 8) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &TArena::Allocate;
  options.deallocator = &TArena::Release;
  options.userdata = &arena;
  options.tab_stop = tabStop;
  options.max_errors = 0;
  const GumboOutput* output =
      gumbo_parse_with_options(&options, reinterpret_cast<const char*>(page.data()), page.size());
  return *output->document;
}

// Visits the tree depth first in document order, with a stack of its own: enter before a node's
// children (false stops the walk), leave after them.
template <typename Enter, typename Leave>
void Walk(const GumboNode& root, Enter&& enter, Leave&& leave) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == 0 && node->type != GUMBO_NODE_DOCUMENT && !enter(*node)) return;
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                  : IsElement(*node)                ? &node->v.element.children
                                                                    : nullptr;
    if (children == nullptr || next >= children->length) {
      if (node->type != GUMBO_NODE_DOCUMENT) leave(*node);
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[next++]);
    stack.emplace_back(child, 0);
  }
}

}  // namespace

std::string GumboOutline(std::span<const uint8_t> page) {
  TArena arena;
  std::string out;
  Walk(
      Parse(page, arena),
      [&out](const GumboNode& node) {
        if (!IsElement(node)) {
          out += "[" + std::to_string(node.type) + ":";
          out += node.v.text.text;
          out += "]";
          return true;
        }
        const GumboElement& e = node.v.element;
        const bool picture =
            e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_INPUT || e.tag == GUMBO_TAG_SOURCE;
        out += "<" + std::to_string(e.tag) + ":" + std::to_string(e.tag_namespace);
        if (e.tag == GUMBO_TAG_UNKNOWN) out.append(e.original_tag.data, e.original_tag.length);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          const auto& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
          const std::string_view name = a.name;
          if (picture && (name == "width" || name == "height")) continue;
          out += " ";
          out += name;
          out += "=";
          out += a.value;
        }
        out += ">";
        return true;
      },
      [&out](const GumboNode& node) {
        if (IsElement(node)) out += "</>";
      });
  return out;
}

}  // namespace qv::fuzz
