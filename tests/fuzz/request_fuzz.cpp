// libFuzzer target for the generation routes' request JSON. The first byte
// picks the record the rest is read as (the four create requests' bodies, the
// print settings and the three print requests). A record that reads must write
// as JSON that reads back to the same JSON; a document, workbook or deck
// description is then built into its file as the create route builds it.
// Built and run by tests/fuzz/run-fuzz.sh request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "officelib/records.h"
#include "officelib/routes.h"

namespace ol = quillmere::officelib;
namespace xlsbuilder = quillmere::builders::xlsbuilder;

namespace {

template <class T>
bool roundTrip(std::string_view text, T* out = nullptr) {
  auto first = ol::Decode<T>(text);
  if (!first.ok()) return false;
  std::string once = ol::Encode(*first);
  auto second = ol::Decode<T>(once);
  if (!second.ok() || ol::Encode(*second) != once) __builtin_trap();
  if (out) *out = std::move(*first);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: {
      ol::DocSpec spec;
      if (roundTrip(rest, &spec)) (void)ol::buildDocument(std::move(spec)).Bytes();
      break;
    }
    case 1: {
      ol::XlsSpec spec;
      if (!roundTrip(rest, &spec) || ol::xlsSpecProblem(spec)) break;
      auto wb = xlsbuilder::Workbook::New();
      if (!wb.ok()) break;
      ol::fillWorkbook(*wb, spec);
      (void)wb->Bytes();
      break;
    }
    case 2: {
      ol::PptSpec spec;
      if (roundTrip(rest, &spec)) (void)ol::buildDeck(std::move(spec)).Bytes();
      break;
    }
    case 3: roundTrip<ol::PdfSpec>(rest); break;
    case 4: roundTrip<ol::PrintSpec>(rest); break;
    case 5: roundTrip<ol::DocPrintRequest>(rest); break;
    case 6: roundTrip<ol::PptPrintRequest>(rest); break;
    default: roundTrip<ol::XlsPrintRequest>(rest); break;
  }
  return 0;
}
