// Routes whose builders are still to come answer 501. Each moves to a file of
// its own (beside doc.cpp) when its builder lands; the records they read are
// already in records.h.
#include "officelib/routes.h"

namespace quillmere::officelib {
namespace {
void notYet(Response& res) { res.error(501, "not implemented"); }
}  // namespace

void handlePptCreate(const Request&, Response& res) { notYet(res); }

}  // namespace quillmere::officelib
