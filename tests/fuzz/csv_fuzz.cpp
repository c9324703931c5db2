// libFuzzer target for the CSV/TSV reader: the bytes as a .csv file (first
// byte even) or a .tsv file (odd), chosen the way the registry chooses. What
// it reads must write as model JSON that reads back. Built and run by
// tests/fuzz/run-fuzz.sh csv.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "parser/csv/csv_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  quillmere::parser::csv::CsvParser p;
  (void)p.CanParse(data[0] % 2 ? "in.tsv" : "in.csv", rest);
  auto read = p.Parse(rest);
  if (read.ok() && !quillmere::core::DecodeDocument(quillmere::core::EncodeDocument(read->document)).ok())
    __builtin_trap();
  return 0;
}
