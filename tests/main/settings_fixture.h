// The Settings page in whole frames of a headless toolkit context at the window's size, with
// its controls found by moving the pointer down a column, as the page lays them out.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/wake.h"
#include "main/frame.h"
#include "main/panels.h"
#include "main/shell/app_state.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

constexpr int kBackspace = 1;
constexpr int kEnd = 2;
constexpr int kTab = 3;
constexpr int kHome = 4;
constexpr int kEnter = 5;
constexpr int kEscape = 6;
constexpr int kA = 7;

struct SettingsFrameTest : ::testing::Test {
    test::TempEnv env;
    test::HeadlessUi ui{ImVec2(1240, 860)};
    capture::WakeReceiver wake_receiver;
    std::optional<AppState> app;
    FrameIo io;

    void SetUp() override {
        test::set_env("QUILLMERE_TAB", "settings");
        test::set_env("QUILLMERE_CAPTURE_MODE", "1");  // no first-run calendar question over the page
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        auto [sender, receiver] = capture::make_wake_channel();
        wake_receiver = receiver;
        app = make_app_state(std::move(db), sender, false);
        ASSERT_EQ(app->tab, Tab::Settings);
        ImGuiIO& imgui = ImGui::GetIO();
        imgui.KeyMap[ImGuiKey_Backspace] = kBackspace;
        imgui.KeyMap[ImGuiKey_End] = kEnd;
        imgui.KeyMap[ImGuiKey_Tab] = kTab;
        imgui.KeyMap[ImGuiKey_Home] = kHome;
        imgui.KeyMap[ImGuiKey_Enter] = kEnter;
        imgui.KeyMap[ImGuiKey_Escape] = kEscape;
        imgui.KeyMap[ImGuiKey_A] = kA;
    }
    void TearDown() override {
        test::set_env("QUILLMERE_TAB", nullptr);
        test::set_env("QUILLMERE_CAPTURE_MODE", nullptr);
    }

    WindowCommands frame(ImVec2 at, bool down = false) {
        ImGuiIO& imgui = ImGui::GetIO();
        imgui.DeltaTime = 0.05f;
        imgui.MousePos = at;
        imgui.MouseDown[0] = down;
        io.commands = WindowCommands{};
        ImGui::NewFrame();
        update_frame(*app, io);
        ImGui::Render();
        return io.commands;
    }
    WindowCommands click(ImVec2 at) {
        frame(at);
        WindowCommands c = frame(at, true);
        const WindowCommands up = frame(at);
        c.close |= up.close;
        return c;
    }
    void press(int key, bool ctrl = false) {
        ImGui::GetIO().KeyCtrl = ctrl;
        ImGui::GetIO().KeysDown[key] = true;
        frame(ImGui::GetIO().MousePos);
        ImGui::GetIO().KeysDown[key] = false;
        ImGui::GetIO().KeyCtrl = false;
        frame(ImGui::GetIO().MousePos);
    }
    // Each character in a frame of its own, as a person types.
    void type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*c));
            frame(ImGui::GetIO().MousePos);
        }
    }

    // The middle of each control met going down the column x from the top of the page, in order.
    std::vector<ImVec2> controls_on_column(float x) {
        std::vector<ImVec2> found;
        ImGuiID current = 0;
        float first = 0;
        for (float y = page_top(); y < 860.0f - kFootHeight; y += 2.0f) {
            frame(ImVec2(x, y));
            const ImGuiID id = ImGui::GetCurrentContext()->HoveredId;
            if (id == current) continue;
            if (current != 0) found.push_back(ImVec2(x, (first + y - 2.0f) / 2.0f));
            current = id;
            first = y;
        }
        frame(ImVec2(0, 0));
        return found;
    }
    // Down the cards' left edge: the start-with-computer box, the calendar's box and button, then
    // the Updates card's button.
    std::vector<ImVec2> left_controls() { return controls_on_column(content_left()); }
    ImVec2 idle_field() {
        const float x = content_left() + theme::text_width("Count me away after", 12.5f) + 12.0f;
        auto on_column = controls_on_column(x);
        // The checkbox's label reaches over this column too; the field is the next control.
        EXPECT_GE(on_column.size(), 2u);
        return on_column.size() >= 2 ? on_column[1] : ImVec2(0, 0);
    }
    float content_left() const { return kNavWidth + 22.0f + 14.0f + 6.0f; }
    float page_top() const { return kTitleBarHeight + kSearchHeight; }

    std::string idle_field_text() const {
        const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
        return std::string(state.TextA.Data ? state.TextA.Data : "");
    }
    int wakes() {
        int n = 0;
        while (capture::wake_poll(wake_receiver)) ++n;
        return n;
    }
};

}  // namespace qm::test
