#include "pages/pages.h"

namespace qm {

void insights_page(AppState&) {}

}  // namespace qm
