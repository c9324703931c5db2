// libFuzzer target for the .xls reader. The first byte picks what the rest
// is: a whole file (even), or a workbook stream handed to the record pass
// directly (odd), so the fuzzer need not rebuild a compound file to reach
// the records. Built and run by tests/fuzz/run-fuzz.sh xls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.h"
#include "parser/xls/formula.h"
#include "parser/xls/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace xls = quillmere::parser::xls;
  // Small budgets keep each run's tables within the fuzzer's memory limit.
  xls::XlsLimits limits{.maxGridCells = 200'000, .maxGridPositions = 800'000};
  if (data[0] % 2 == 0) {
    auto model = xls::readXls(rest, limits);
    // The JSON written row by row must be the model's, byte for byte.
    std::string json;
    auto rows = xls::writeXlsJson(rest, [&](std::string_view piece) { json += piece; }, limits);
    if (model.ok() != rows.ok() || (model.ok() && json != quillmere::core::EncodeDocument(model->document)))
      std::abort();
  } else {
    (void)xls::readWorkbookStream(rest, limits);
    xls::SheetNames names;
    names.bound = {"A", "B"};
    names.biff5 = data[0] & 2;  // the operands of either version
    (void)xls::DecodeFormulaPtg(rest, names, xls::BaseCell{3, 3});
  }
  return 0;
}
