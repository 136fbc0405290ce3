// Audits in bulk.
#include "batch.h"

namespace thermopt {

int run_batch(const options& /*chosen*/) { return 0; }

}  // namespace thermopt
