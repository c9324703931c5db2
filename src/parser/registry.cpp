/*
 * Chooses a format reader from a path's extension and hands it the whole file as bytes. Every
 * parse or write call ends in the private lookup, which settles ".doc" by content and takes other
 * extensions from the registered list. The stream overloads first gather their input into one
 * string, then join the same route. The lock guards only the list, so a long parse does not hold
 * up registration.
 */
#include "parser/registry.h"

#include <mutex>
#include <utility>

#include "base/ascii.h"
#include "parser/csv/csv_parser.h"
#include "parser/doc/doc_parser.h"
#include "parser/docx/docx_parser.h"
#include "parser/markdown/markdown_parser.h"
#include "parser/ppt/ppt_parser.h"
#include "parser/pptx/pptx_parser.h"
#include "parser/xls/xls_parser.h"
#include "parser/xlsx/xlsx_parser.h"

namespace quillmere::parser {

// Scans from the end, so the last dot wins: "a/b.tar.GZ" gives ".gz". A separator met before any
// dot ends the search.
std::string Extension(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') return base::toLowerAscii(path.substr(i - 1));
    if (c == '/' || c == '\\') break;
  }
  return {};
}

Registry::Registry(std::shared_ptr<const Parser> docx, std::shared_ptr<const Parser> doc)
    : docx_(std::move(docx)), doc_(std::move(doc)) {}

// A null reader is dropped here, which lets the lookup dereference each entry unchecked. Order
// matters: when two readers support one extension, the earlier one is chosen.
void Registry::Register(std::shared_ptr<const Parser> p) {
  if (!p) return;
  std::unique_lock lock(mu_);
  parsers_.push_back(std::move(p));
}

std::shared_ptr<const Parser> Registry::PickByPath(std::string_view path) const {
  const std::string ext = Extension(path);
  if (ext.empty()) return nullptr;
  std::shared_lock lock(mu_);
  for (const auto& p : parsers_) {
    for (const auto& s : p->Supported())
      if (s == ext) return p;
  }
  return nullptr;
}

// The reader for the file, or null. Readers stay registered for the
// registry's life, so the pointer outlives the lookup's lock.
const Parser* Registry::pick(std::string_view path, std::string_view data) const {
  // Both readers used here are set in the constructor and not changed afterwards, so this branch
  // needs no lock.
  if (Extension(path) == ".doc") {
    // A .doc name over a zip package (a renamed .docx) goes to the .docx reader.
    bool zip = data.size() >= 4 && data.substr(0, 4) == std::string_view("PK\x03\x04", 4);
    return (zip ? docx_ : doc_).get();
  }
  return PickByPath(path).get();
}

Result<ParseResult> Registry::parsePathData(std::string_view path, std::string_view data) const {
  if (const Parser* p = pick(path, data)) return p->Parse(data);
  return makeError("unsupported format: " + std::string(path));
}

Result<std::vector<core::Warning>> Registry::WriteJson(std::string_view path, std::string_view data,
                                                       const std::function<void(std::string_view)>& write) const {
  if (const Parser* p = pick(path, data)) return p->WriteJson(data, write);
  return makeError("unsupported format: " + std::string(path));
}

Result<ParseResult> Registry::ParseBytes(std::string_view path, std::string_view data) const {
  return parsePathData(path, data);
}

Result<ParseResult> Registry::ParseReader(std::string_view path, std::istream& in) const {
  std::string data;
  char buf[65536];
  // The last read usually comes up short and fails the stream while still delivering bytes. With
  // 70000 bytes the second read fails yet holds 4464, so the count is tested too and the bytes are
  // appended before leaving.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  // Reaching the end also sets the fail bit, so only the bad bit counts as an error.
  if (in.bad()) return makeError("read: input stream failed");
  return parsePathData(path, data);
}

Result<ParseResult> Registry::ParseReader(std::string_view path, const ReadFn& read) const {
  std::string data;
  char buf[65536];
  for (;;) {
    // A short count is not the end; only zero is.
    auto n = read(buf, sizeof buf);
    if (!n.ok()) return n.takeError();
    if (n.value() == 0) break;
    data.append(buf, n.value());
  }
  return parsePathData(path, data);
}

std::shared_ptr<Registry> NewRegistry() {
  // These two instances serve both the ".doc" rule and the list.
  auto docx = std::make_shared<docx::DocxParser>();
  auto doc = std::make_shared<doc::DocParser>();
  auto r = std::make_shared<Registry>(docx, doc);
  r->Register(docx);
  r->Register(doc);
  r->Register(std::make_shared<xlsx::XlsxParser>());
  r->Register(std::make_shared<pptx::PptxParser>());
  r->Register(std::make_shared<ppt::PptParser>());
  r->Register(std::make_shared<xls::XlsParser>());
  r->Register(std::make_shared<markdown::MarkdownParser>());
  r->Register(std::make_shared<csv::CsvParser>());
  return r;
}

}  // namespace quillmere::parser
