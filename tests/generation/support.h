// Helpers of the generation tests: packages unzipped, parts parsed into a
// small tree and written back in a canonical form (attributes sorted, white
// space between elements dropped), so tests compare XML by meaning.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../server/client.h"
#include "server/api/server.h"
#include "xml/tokenizer.h"
#include "xml/writer.h"
#include "zip/zip.h"

namespace qmgen {

using Parts = std::map<std::string, std::string>;

inline Parts unzip(const std::string& bytes) {
  Parts parts;
  auto zr = quillmere::zip::Reader::open(bytes);
  EXPECT_TRUE(zr.ok()) << (zr.ok() ? "" : zr.error());
  if (!zr.ok()) return parts;
  for (const auto& e : zr->entries()) {
    auto data = zr->read(e);
    EXPECT_TRUE(data.ok()) << e.name;
    parts[e.name] = data.ok() ? data.value() : std::string();
  }
  return parts;
}

// Entry names in archive order.
inline std::vector<std::string> entryNames(const std::string& bytes) {
  std::vector<std::string> out;
  auto zr = quillmere::zip::Reader::open(bytes);
  if (zr.ok())
    for (const auto& e : zr->entries()) out.push_back(e.name);
  return out;
}

struct Node {
  std::string name;  // prefix:local as written
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Node> kids;
  std::string text;  // character data directly inside (significant text only)
};

// Parses a whole part strictly; a part that is not well-formed fails the test.
inline Node parse(const std::string& xmlText) {
  quillmere::xml::Options opt;
  opt.strict = true;
  quillmere::xml::Tokenizer tz(xmlText, opt);
  quillmere::xml::Token tok;
  Node root;
  std::vector<Node*> stack{&root};
  while (tz.next(tok)) {
    if (tok.kind == quillmere::xml::TokenKind::StartElement) {
      Node n;
      n.name = tok.prefix.empty() ? std::string(tok.local) : std::string(tok.prefix) + ":" + std::string(tok.local);
      for (const auto& a : tok.attrs) {
        if (a.prefix == "xmlns" || (a.prefix.empty() && a.local == "xmlns")) continue;
        n.attrs.emplace_back(a.prefix.empty() ? std::string(a.local) : std::string(a.prefix) + ":" + std::string(a.local),
                             a.value);
      }
      std::sort(n.attrs.begin(), n.attrs.end());
      stack.back()->kids.push_back(std::move(n));
      stack.push_back(&stack.back()->kids.back());
    } else if (tok.kind == quillmere::xml::TokenKind::EndElement) {
      if (stack.size() > 1) stack.pop_back();
    } else if (tok.kind == quillmere::xml::TokenKind::CharData) {
      bool blank = tok.text.find_first_not_of(" \t\r\n") == std::string::npos;
      if (!blank || stack.back()->name == "w:t") stack.back()->text += tok.text;
    }
  }
  EXPECT_FALSE(tz.failed()) << tz.error();
  EXPECT_EQ(root.kids.size(), 1u);
  return root.kids.empty() ? Node{} : root.kids[0];
}

inline std::string canon(const Node& n) {
  std::string out = "<" + n.name;
  for (const auto& [k, v] : n.attrs) out += " " + k + "=\"" + quillmere::xml::escapeAttr(v) + "\"";
  if (n.kids.empty() && n.text.empty()) return out + "/>";
  out += ">";
  out += quillmere::xml::escapeText(n.text);
  for (const auto& k : n.kids) out += canon(k);
  return out + "</" + n.name + ">";
}

// Every descendant (or the node itself) named `name`, in document order.
inline void collect(const Node& n, const std::string& name, std::vector<const Node*>& out) {
  if (n.name == name) out.push_back(&n);
  for (const auto& k : n.kids) collect(k, name, out);
}
inline std::vector<const Node*> all(const Node& n, const std::string& name) {
  std::vector<const Node*> out;
  collect(n, name, out);
  return out;
}
inline const Node* first(const Node& n, const std::string& name) {
  auto v = all(n, name);
  return v.empty() ? nullptr : v[0];
}
inline std::string attr(const Node& n, const std::string& name) {
  for (const auto& [k, v] : n.attrs)
    if (k == name) return v;
  return {};
}
inline std::vector<std::string> childNames(const Node& n) {
  std::vector<std::string> out;
  for (const auto& k : n.kids) out.push_back(k.name);
  return out;
}

// The real server on a loopback port, started once for the test program.
inline int serverPort() {
  static std::unique_ptr<quillmere::server::api::Server> server = [] {
    auto s = quillmere::server::api::StartServer(quillmere::server::api::Handler{});
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return s.ok() ? std::move(s).value() : nullptr;
  }();
  return server ? server->port() : 0;
}

inline qmtest::Reply post(const std::string& path, const std::string& body) {
  qmtest::Req q;
  q.method = "POST";
  q.target = path;
  q.body = body;
  q.headers = {{"Content-Type", "application/json"}};
  return qmtest::request(serverPort(), q);
}

inline qmtest::Reply get(const std::string& path) {
  qmtest::Req q;
  q.target = path;
  return qmtest::request(serverPort(), q);
}

// A fresh folder under the build tree for files other programs read.
inline std::string scratchDir(const std::string& name) {
  std::string dir = std::string(QM_BINARY_DIR) + "/" + name;
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

}  // namespace qmgen
