// The ordered set of format readers and the choice of one by the file name's
// extension. Shared by the bound operations and the HTTP server: registration
// takes the write lock, lookups the read lock (released before the reader
// runs, so several files parse at once).
#pragma once
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parser/parser.h"

namespace quillmere::parser {

// The path's extension, lower-cased, with its "."; empty when the last
// component has none ("C:\old.dir\file" has none).
std::string Extension(std::string_view path);

// A read callback for ParseReader: fills up to `n` bytes into `buf` and
// returns how many (0 at the end), or an error.
using ReadFn = std::function<Result<std::size_t>(char* buf, std::size_t n)>;

class Registry {
 public:
  // `docx` and `doc` serve the ".doc" rule (a .doc file that is really a zip
  // package goes to the .docx reader) without consulting the list.
  Registry(std::shared_ptr<const Parser> docx, std::shared_ptr<const Parser> doc);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void Register(std::shared_ptr<const Parser> p);
  // The first reader whose Supported list holds the path's extension exactly.
  std::shared_ptr<const Parser> PickByPath(std::string_view path) const;
  Result<ParseResult> ParseBytes(std::string_view path, std::string_view data) const;
  // ParseBytes's document as JSON pieces (Parser::WriteJson), and its warnings.
  Result<std::vector<core::Warning>> WriteJson(std::string_view path, std::string_view data,
                                               const std::function<void(std::string_view)>& write) const;
  // Reads the whole stream, then parses; a read error is returned unchanged.
  Result<ParseResult> ParseReader(std::string_view path, std::istream& in) const;
  Result<ParseResult> ParseReader(std::string_view path, const ReadFn& read) const;

 private:
  Result<ParseResult> parsePathData(std::string_view path, std::string_view data) const;
  const Parser* pick(std::string_view path, std::string_view data) const;

  std::shared_ptr<const Parser> docx_;
  std::shared_ptr<const Parser> doc_;
  mutable std::shared_mutex mu_;
  std::vector<std::shared_ptr<const Parser>> parsers_;
};

// The registry with the eight readers in order: docx, doc, xlsx, pptx, ppt,
// xls, markdown, csv.
std::shared_ptr<Registry> NewRegistry();

}  // namespace quillmere::parser
