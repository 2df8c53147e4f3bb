// The central area: the page of the selected tab under its header, and the frames pages sit in.
#pragma once

#include <cstdint>
#include <vector>

#include "db/entries.h"
#include "main/app_state.h"

namespace qm {

// Header title and subtitle of each page; the Timeline has none (empty texts).
const char* tab_title(Tab tab);
const char* tab_subtitle(Tab tab);

void central_panel_contents(AppState& app);
void show_page(AppState& app);
void page_header(const char* title, const char* subtitle);
// Exactly that much space below the previous item (the toolkit's own spacing already follows it).
void vertical_space(float points);

// The card frame around what follows up to card_end(): as wide as the space available, as high as
// its contents. Cards do not nest.
void card_begin(const char* id);
void card_end();

// Copies of the chunks whose id is in ids, in the chunks' order, each at most once.
std::vector<db::Chunk> chunks_with_ids(const std::vector<db::Chunk>& chunks, const std::vector<int64_t>& ids);

}  // namespace qm
