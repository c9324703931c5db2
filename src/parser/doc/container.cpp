#include "parser/doc/container.h"
#include "parser/parser.h"

#include "ole/compound.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

Result<Streams> readStreams(std::string_view bytes, bool withData) {
  auto cf = ole::CompoundFile::Open(bytes);
  if (!cf.ok()) return makeError("open ole container: " + cf.error());
  Streams s;
  auto view = [&](const char* name) {
    s.owned.emplace_back();
    return cf->ViewStream(name, s.owned.back());
  };
  if (cf->Find("WordDocument")) {
    auto wd = view("WordDocument");
    // A stream the directory makes larger than the file is refused outright.
    if (!wd.ok()) return makeError("open ole container: " + wd.error());
    s.wordDocument = *wd;
  }
  if (s.wordDocument.empty() && cf->Find("EncryptedPackage")) return makeError(std::string(kEncryptedError));
  if (s.wordDocument.empty()) return makeError("missing WordDocument stream");

  // The FIB names the table stream; the other one only stands in when the
  // named one is missing, unreadable or empty.
  Fib fib = readFib(ByteView(s.wordDocument));
  const char* named = fib.whichTblStm ? "1Table" : "0Table";
  const char* other = fib.whichTblStm ? "0Table" : "1Table";
  for (const char* name : {named, other}) {
    if (!cf->Find(name)) continue;
    auto t = view(name);
    if (t.ok() && !t->empty()) {
      s.table = *t;
      s.tableName = name;
      break;
    }
  }
  if (withData && cf->Find("Data")) {
    auto d = cf->OpenRanges("Data");
    if (d.ok()) s.dataRanges = std::move(*d);
  }
  s.hasSummary = cf->Find("\x05SummaryInformation") || cf->Find("SummaryInformation");
  return s;
}

}  // namespace quillmere::parser::doc
