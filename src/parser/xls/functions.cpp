/*
 * Answers what a built-in function index is called and how few or how many arguments it takes. The
 * facts sit in one constant list with gaps in its numbering, and a second array, filled from that
 * list during compilation, maps an index straight to its place there. A lookup therefore takes one
 * bounds check and two array reads, with no search and no set-up at run time. Nothing here changes
 * after compilation, so calls share no mutable state and can come in any order.
 */
#include "parser/xls/functions.h"

#include <array>

namespace quillmere::parser::xls {

namespace {

// One row of the list. Rows are found through their index field and not through their place, so a
// new one may be put anywhere in the list.
struct Entry {
  uint16_t index;
  // Views a string literal, which lives as long as the program, so the view handed out by
  // functionInfo never dangles.
  std::string_view name;
  // One byte each is enough for the list's largest count, 30. The braces of the list reject a
  // constant above 127 at compile time instead of wrapping it.
  int8_t minArgs, maxArgs;
};

// Index, name, fewest and most arguments (equal for a fixed count).
constexpr Entry kFunctions[] = {
    {0, "COUNT", 0, 30}, {1, "IF", 2, 3}, {2, "ISNA", 1, 1}, {3, "ISERROR", 1, 1}, {4, "SUM", 0, 30},
    {5, "AVERAGE", 1, 30}, {6, "MIN", 1, 30}, {7, "MAX", 1, 30}, {8, "ROW", 0, 1}, {9, "COLUMN", 0, 1},
    {10, "NA", 0, 0}, {11, "NPV", 2, 30}, {12, "STDEV", 1, 30}, {13, "DOLLAR", 1, 2}, {14, "FIXED", 2, 3},
    {15, "SIN", 1, 1}, {16, "COS", 1, 1}, {17, "TAN", 1, 1}, {18, "ATAN", 1, 1}, {19, "PI", 0, 0},
    {20, "SQRT", 1, 1}, {21, "EXP", 1, 1}, {22, "LN", 1, 1}, {23, "LOG10", 1, 1}, {24, "ABS", 1, 1},
    {25, "INT", 1, 1}, {26, "SIGN", 1, 1}, {27, "ROUND", 2, 2}, {28, "LOOKUP", 2, 3}, {29, "INDEX", 2, 4},
    {30, "REPT", 2, 2}, {31, "MID", 3, 3}, {32, "LEN", 1, 1}, {33, "VALUE", 1, 1}, {34, "TRUE", 0, 0},
    {35, "FALSE", 0, 0}, {36, "AND", 1, 30}, {37, "OR", 1, 30}, {38, "NOT", 1, 1}, {39, "MOD", 2, 2},
    {40, "DCOUNT", 3, 3}, {41, "DSUM", 3, 3}, {42, "DAVERAGE", 3, 3}, {43, "DMIN", 3, 3}, {44, "DMAX", 3, 3},
    {45, "DSTDEV", 3, 3}, {46, "VAR", 1, 30}, {47, "DVAR", 3, 3}, {48, "TEXT", 2, 2}, {49, "LINEST", 1, 4},
    {50, "TREND", 1, 4}, {51, "LOGEST", 1, 4}, {52, "GROWTH", 1, 4}, {56, "PV", 3, 5}, {57, "FV", 3, 5},
    {58, "NPER", 3, 5}, {59, "PMT", 3, 5}, {60, "RATE", 3, 6}, {61, "MIRR", 3, 3}, {62, "IRR", 1, 2},
    {63, "RAND", 0, 0}, {64, "MATCH", 2, 3}, {65, "DATE", 3, 3}, {66, "TIME", 3, 3}, {67, "DAY", 1, 1},
    {68, "MONTH", 1, 1}, {69, "YEAR", 1, 1}, {70, "WEEKDAY", 1, 2}, {71, "HOUR", 1, 1}, {72, "MINUTE", 1, 1},
    {73, "SECOND", 1, 1}, {74, "NOW", 0, 0}, {75, "AREAS", 1, 1}, {76, "ROWS", 1, 1}, {77, "COLUMNS", 1, 1},
    {78, "OFFSET", 3, 5}, {82, "SEARCH", 2, 3}, {83, "TRANSPOSE", 1, 1}, {86, "TYPE", 1, 1},
    {92, "SERIESSUM", 4, 4}, {97, "ATAN2", 2, 2}, {98, "ASIN", 1, 1}, {99, "ACOS", 1, 1}, {100, "CHOOSE", 2, 30},
    {101, "HLOOKUP", 3, 4}, {102, "VLOOKUP", 3, 4}, {105, "ISREF", 1, 1}, {109, "LOG", 1, 2}, {111, "CHAR", 1, 1},
    {112, "LOWER", 1, 1}, {113, "UPPER", 1, 1}, {114, "PROPER", 1, 1}, {115, "LEFT", 1, 2}, {116, "RIGHT", 1, 2},
    {117, "EXACT", 2, 2}, {118, "TRIM", 1, 1}, {119, "REPLACE", 4, 4}, {120, "SUBSTITUTE", 3, 4},
    {121, "CODE", 1, 1}, {124, "FIND", 2, 3}, {125, "CELL", 1, 2}, {126, "ISERR", 1, 1}, {127, "ISTEXT", 1, 1},
    {128, "ISNUMBER", 1, 1}, {129, "ISBLANK", 1, 1}, {130, "T", 1, 1}, {131, "N", 1, 1}, {140, "DATEVALUE", 1, 1},
    {141, "TIMEVALUE", 1, 1}, {142, "SLN", 3, 3}, {143, "SYD", 4, 4}, {144, "DDB", 4, 5}, {148, "INDIRECT", 1, 2},
    {162, "CLEAN", 1, 1}, {163, "MDETERM", 1, 1}, {164, "MINVERSE", 1, 1}, {165, "MMULT", 2, 2},
    {167, "IPMT", 4, 6}, {168, "PPMT", 4, 6}, {169, "COUNTA", 0, 30}, {183, "PRODUCT", 0, 30}, {184, "FACT", 1, 1},
    {189, "DPRODUCT", 3, 3}, {190, "ISNONTEXT", 1, 1}, {193, "STDEVP", 1, 30}, {194, "VARP", 1, 30},
    {195, "DSTDEVP", 3, 3}, {196, "DVARP", 3, 3}, {197, "TRUNC", 1, 2}, {198, "ISLOGICAL", 1, 1},
    {199, "DCOUNTA", 3, 3}, {204, "USDOLLAR", 1, 2}, {205, "FINDB", 2, 3}, {206, "SEARCHB", 2, 3},
    {207, "REPLACEB", 4, 4}, {208, "LEFTB", 1, 2}, {209, "RIGHTB", 1, 2}, {210, "MIDB", 3, 3}, {211, "LENB", 1, 1},
    {212, "ROUNDUP", 2, 2}, {213, "ROUNDDOWN", 2, 2}, {214, "ASC", 1, 1}, {215, "DBCS", 1, 1}, {216, "RANK", 2, 3},
    {219, "ADDRESS", 2, 5}, {220, "DAYS360", 2, 3}, {221, "TODAY", 0, 0}, {222, "VDB", 5, 7},
    {227, "MEDIAN", 1, 30}, {228, "SUMPRODUCT", 1, 30}, {229, "SINH", 1, 1}, {230, "COSH", 1, 1},
    {231, "TANH", 1, 1}, {232, "ASINH", 1, 1}, {233, "ACOSH", 1, 1}, {234, "ATANH", 1, 1}, {235, "DGET", 3, 3},
    {244, "INFO", 1, 1}, {247, "DB", 4, 5}, {252, "FREQUENCY", 2, 2}, {261, "ERROR.TYPE", 1, 1},
    {269, "AVEDEV", 1, 30}, {270, "BETADIST", 3, 5}, {271, "GAMMALN", 1, 1}, {272, "BETAINV", 3, 5},
    {273, "BINOMDIST", 4, 4}, {274, "CHIDIST", 2, 2}, {275, "CHIINV", 2, 2}, {276, "COMBIN", 2, 2},
    {277, "CONFIDENCE", 3, 3}, {278, "CRITBINOM", 3, 3}, {279, "EVEN", 1, 1}, {280, "EXPONDIST", 3, 3},
    {281, "FDIST", 3, 3}, {282, "FINV", 3, 3}, {283, "FISHER", 1, 1}, {284, "FISHERINV", 1, 1},
    {285, "FLOOR", 2, 2}, {286, "GAMMADIST", 4, 4}, {287, "GAMMAINV", 3, 3}, {288, "CEILING", 2, 2},
    {289, "HYPGEOMDIST", 4, 4}, {290, "LOGNORMDIST", 3, 3}, {291, "LOGINV", 3, 3}, {292, "NEGBINOMDIST", 3, 3},
    {293, "NORMDIST", 4, 4}, {294, "NORMSDIST", 1, 1}, {295, "NORMINV", 3, 3}, {296, "NORMSINV", 1, 1},
    {297, "STANDARDIZE", 3, 3}, {298, "ODD", 1, 1}, {299, "PERMUT", 2, 2}, {300, "POISSON", 3, 3},
    {301, "TDIST", 3, 3}, {302, "WEIBULL", 4, 4}, {303, "SUMXMY2", 2, 2}, {304, "SUMX2MY2", 2, 2},
    {305, "SUMX2PY2", 2, 2}, {306, "CHITEST", 2, 2}, {307, "CORREL", 2, 2}, {308, "COVAR", 2, 2},
    {309, "FORECAST", 3, 3}, {310, "FTEST", 2, 2}, {311, "INTERCEPT", 2, 2}, {312, "PEARSON", 2, 2},
    {313, "RSQ", 2, 2}, {314, "STEYX", 2, 2}, {315, "SLOPE", 2, 2}, {316, "TTEST", 4, 4}, {317, "PROB", 3, 4},
    {318, "DEVSQ", 1, 30}, {319, "GEOMEAN", 1, 30}, {320, "HARMEAN", 1, 30}, {321, "SUMSQ", 0, 30},
    {322, "KURT", 1, 30}, {323, "SKEW", 1, 30}, {324, "ZTEST", 2, 3}, {325, "LARGE", 2, 2}, {326, "SMALL", 2, 2},
    {327, "QUARTILE", 2, 2}, {328, "PERCENTILE", 2, 2}, {329, "PERCENTRANK", 2, 3}, {330, "MODE", 1, 30},
    {331, "TRIMMEAN", 2, 2}, {332, "TINV", 2, 2}, {336, "CONCATENATE", 0, 30}, {337, "POWER", 2, 2},
    {342, "RADIANS", 1, 1}, {343, "DEGREES", 1, 1}, {344, "SUBTOTAL", 2, 30}, {345, "SUMIF", 2, 3},
    {346, "COUNTIF", 2, 2}, {347, "COUNTBLANK", 1, 1}, {350, "ISPMT", 4, 4}, {351, "DATEDIF", 3, 3},
    {352, "DATESTRING", 1, 1}, {353, "NUMBERSTRING", 2, 2}, {354, "ROMAN", 1, 2}, {358, "GETPIVOTDATA", 2, 2},
    {359, "HYPERLINK", 1, 2}, {360, "PHONETIC", 1, 1}, {361, "AVERAGEA", 1, 30}, {362, "MAXA", 1, 30},
    {363, "MINA", 1, 30}, {364, "STDEVPA", 1, 30}, {365, "VARPA", 1, 30}, {366, "STDEVA", 1, 30},
    {367, "VARA", 1, 30}, {368, "BAHTTEXT", 1, 1}, {369, "THAIDAYOFWEEK", 1, 1}, {370, "THAIDIGIT", 1, 1},
    {371, "THAIMONTHOFYEAR", 1, 1}, {372, "THAINUMSOUND", 1, 1}, {373, "THAINUMSTRING", 1, 1},
    {374, "THAISTRINGLENGTH", 1, 1}, {375, "ISTHAIDIGIT", 1, 1}, {376, "ROUNDBAHTDOWN", 1, 1},
    {377, "ROUNDBAHTUP", 1, 1}, {378, "THAIYEAR", 1, 1}, {379, "RTD", 2, 5},
};

// Must be at least the highest index in the list, as it sizes the lookup array and bounds the
// check in functionInfo. Raise it together with a higher entry: otherwise buildIndex would write
// past the array, which a constant expression may not do, and the build stops.
constexpr uint16_t kLastIndex = 379;

// Turns the list inside out: slot n holds the position of the entry with index n, or -1 when there
// is none. For example, the list goes from 52 to 56, so PV with index 56 is at position 53: slot
// 56 holds 53, while slots 53 to 55 stay -1.
constexpr std::array<int16_t, kLastIndex + 1> buildIndex() {
  std::array<int16_t, kLastIndex + 1> at{};
  // Zero can't mark a gap, since position 0 is a real entry (COUNT). Without this fill every
  // unlisted index would come back as COUNT.
  for (auto& a : at) a = -1;
  // If two entries had the same index, the later one would win without any error.
  for (size_t i = 0; i < sizeof kFunctions / sizeof kFunctions[0]; ++i) at[kFunctions[i].index] = static_cast<int16_t>(i);
  return at;
}

// Being constexpr forces the array to be computed by the compiler, which is also what turns an
// index out of range into a build error.
constexpr auto kByIndex = buildIndex();

}  // namespace

// Index 1 gives "IF" with 2 and 3. Tell an unknown index by its empty name and not by its counts:
// NA, index 10, also has 0 and 0.
FunctionInfo functionInfo(uint16_t index) {
  // The range test has to come first, because it keeps the array read after it in bounds for
  // indexes from 380 to 65535.
  if (index > kLastIndex || kByIndex[index] < 0) return {};
  const Entry& e = kFunctions[kByIndex[index]];
  return {e.name, e.minArgs, e.maxArgs};
}

}  // namespace quillmere::parser::xls
