#include "pages/pages.h"

namespace qm {

void reports_page(AppState&) {}

}  // namespace qm
