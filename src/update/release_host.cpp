#include "update/release_host.h"

namespace qm::update {

ReleaseHost build_release_host() { return {QM_RELEASE_HOST, {}}; }

}  // namespace qm::update
