// LibreOffice as an independent reader: soffice run headless in a test's
// folder, with HOME there and a profile of its own, copied from one made once
// per build tree (tests/support/lo-profile.sh).
#pragma once
#include <cstdlib>
#include <string>

namespace qmtest {

// The command that starts soffice in `dir`; the caller adds the conversion
// ("--convert-to pdf a.docx ..."). Later calls for the same folder keep its
// profile.
inline std::string libreOfficeIn(const std::string& dir) {
  std::system(("'" + std::string(QM_SOURCE_DIR) + "/tests/support/lo-profile.sh' '" + dir + "/profile' '" +
               std::string(QM_BINARY_DIR) + "/lo-profile'")
                  .c_str());
  return "cd '" + dir + "' && HOME='" + dir + "' timeout 240 soffice --headless --norestore -env:UserInstallation=file://" +
         dir + "/profile";
}

}  // namespace qmtest
