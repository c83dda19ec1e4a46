/*
 * Stores the tree as vectors of owned children and answers lookups by walking it depth-first in
 * insertion order. Nodes are found by the code prefixes of their texts, so each lookup depends on
 * the text forms that BuildOrgTree writes.
 */
#include "tree/org_tree.h"

namespace talven {
namespace {

// substr clips at the end, so a prefix longer than the text compares unequal instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void Walk(const OrgNode& node, std::vector<const OrgNode*>& out) {
  out.push_back(&node);
  for (const auto& child : node.children) Walk(*child, out);
}

}  // namespace

OrgNode* OrgTree::Add(OrgNode* parent, std::string text) {
  auto node = std::make_unique<OrgNode>();
  node->text = std::move(text);
  node->parent = parent;
  // Levels count from 0 at a root, so the builder's authority, province, city and centre get
  // levels 0 to 3.
  node->level = parent ? parent->level + 1 : 0;
  // The pointer is taken before the move; the node keeps this address because the unique_ptr owns
  // it, even when the vector grows.
  OrgNode* raw = node.get();
  (parent ? parent->children : roots_).push_back(std::move(node));
  return raw;
}

std::vector<const OrgNode*> OrgTree::InTreeOrder() const {
  std::vector<const OrgNode*> out;
  for (const auto& root : roots_) Walk(*root, out);
  return out;
}

const OrgNode* SelectOrgNode(const OrgTree& tree, int level, std::string_view code) {
  // The first root is returned whatever its text; the code is not compared.
  if (level == 0) return tree.Empty() ? nullptr : tree.Roots().front().get();
  if (level != 1 && level != 2 && level != 3) return nullptr;
  for (const OrgNode* node : tree.InTreeOrder()) {
    if (node->level != level) continue;
    if (level != 2) {
      if (StartsWith(node->text, code)) return node;
      continue;
    }
    // A city node holds only the city's own two characters; its province
    // holds the first two.
    std::string_view own = code.size() >= 2 ? code.substr(code.size() - 2) : code;
    // For a code shorter than 2 characters, own and province are both the whole code.
    std::string_view province = code.substr(0, 2);
    if (node->text.substr(0, 2) == own && node->parent && node->parent->text.substr(0, 2) == province) return node;
  }
  return nullptr;
}

// A negative length gives an empty code rather than converting to a huge size_t.
std::string CentreCode(const OrgNode& centre, int codeLength) {
  return centre.text.substr(0, static_cast<std::size_t>(codeLength > 0 ? codeLength : 0));
}

std::string CentreName(const OrgNode& centre) {
  const std::size_t dash = centre.text.find('-');
  // Without a dash the name is empty; with several dashes it is everything after the first one.
  return dash == std::string::npos ? std::string() : centre.text.substr(dash + 1);
}

std::vector<const OrgNode*> CentresUnder(const OrgTree& tree, int level, std::string_view code, int codeLength) {
  auto holds = [&](const OrgNode& node) {
    switch (level) {
      case 0: return true;
      case 1: return code.size() == 2 && node.text.substr(0, 2) == code;
      case 2:
        return code.size() == 4 && node.text.substr(0, 2) == code.substr(2) && node.parent != nullptr &&
               node.parent->text.substr(0, 2) == code.substr(0, 2);
      // The code length must match exactly, so a prefix of a centre code selects nothing.
      case 3: return code.size() == static_cast<std::size_t>(codeLength) && CentreCode(node, codeLength) == code;
      default: return false;
    }
  };
  std::vector<const OrgNode*> centres;
  for (const OrgNode* node : tree.InTreeOrder()) {
    if (node->level != level || !holds(*node)) continue;
    // Walking the matched node itself collects its level-3 descendants; at level 3 that is the
    // node alone.
    std::vector<const OrgNode*> below;
    Walk(*node, below);
    for (const OrgNode* n : below)
      if (n->level == 3) centres.push_back(n);
  }
  return centres;
}

}  // namespace talven
