// A toolkit context with the program's fonts and the dark theme, and no window or renderer behind
// it, so pages and widgets can be laid out and drawn into draw lists alone.
#pragma once

#include <imgui.h>

#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::test {

struct HeadlessUi {
    ImGuiContext* context = nullptr;

    explicit HeadlessUi(ImVec2 display_size) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display_size;
        io.DeltaTime = 1.0f / 60.0f;
        theme::load_fonts();
        // The font atlas is built as a renderer would ask for it; no frame starts without it.
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        theme::apply_theme(context, theme::build_palette(theme::ThemeMode::Dark, theme::kDefaultAccent,
                                                         theme::kDarkBg, theme::kDarkText, true));
    }
    ~HeadlessUi() { ImGui::DestroyContext(context); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    void mouse(ImVec2 pos, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
    }

    // One frame with body drawn in a window filling the display; the number of vertices drawn.
    template <class Body>
    int frame(Body&& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
};

}  // namespace qm::test
