// The card frame pages group their controls in.
#pragma once

namespace qm {

// The card frame around what follows up to card_end(): as wide as the space available, as high as
// its contents. Cards do not nest.
void card_begin(const char* id);
void card_end();

}  // namespace qm
