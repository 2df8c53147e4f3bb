/*
 * Defines timeline_page as a function that ignores its AppState and draws nothing.
 */
#include "pages/pages.h"

namespace qm {

void timeline_page(AppState& app) {
    (void)app;
}

}  // namespace qm
