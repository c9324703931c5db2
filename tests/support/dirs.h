// Where the tests find the checkout, the build tree and the program. The
// paths live in one small generated file per build tree (test_dirs.cpp), not
// on every test file's command line, so a test's object is the same in every
// checkout and the compiler cache serves a fresh clone.
#pragma once

namespace qmtest {
const char* sourceDir();
const char* binaryDir();
const char* exePath();
}  // namespace qmtest

#define QM_SOURCE_DIR (::qmtest::sourceDir())
#define QM_BINARY_DIR (::qmtest::binaryDir())
#define QM_EXE_PATH (::qmtest::exePath())
