#include "pages/pages.h"

namespace qm {

void projects_page(AppState&) {}

}  // namespace qm
