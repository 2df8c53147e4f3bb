// "Copy draft" in a real window under a private X server: the page is drawn in a window of this
// test, its request goes to a loopback server, and the X clipboard is read back with xclip, as
// another program on the desktop would.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "db/settings.h"
#include "main/shell/app_state.h"
#include "pages/brief/brief.h"
#include "pages/brief/brief_seed.h"
#include "pages/pages.h"
#include "support/https_server.h"
#include "support/run_process.h"
#include "support/window_harness.h"
#include "support/xserver.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// The window's size in pixels. The screenshot crop below uses the same numbers, so each capture
// holds just this window, which is placed at the screen's top-left corner.
constexpr int kWidth = 1100;
constexpr int kHeight = 1150;
// Where the controls sit in that window, in pixels from its top-left corner.
constexpr int kGenerateX = 84;
constexpr int kGenerateY = 652;
constexpr int kDraftFieldX = 411;
constexpr int kDraftFieldY = 842;
constexpr int kCopyX = 152;
constexpr int kCopyY = 717;

// Drives the private display from outside the test's process, as another desktop program would:
// each command runs with DISPLAY pointing at this test's server and not at any other desktop.
struct Desktop {
    std::string display;
    ProcessResult run(std::vector<std::string> argv) { return run_process(argv, 30, {"DISPLAY=" + display}); }
    void click(int x, int y) {
        // With --sync, xdotool waits until the pointer has really moved before it clicks, so the
        // press lands where the frames will see the pointer.
        run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    void screenshot(const std::string& name) {
        // The geometry string becomes "1100x1150+0+0", the window's rectangle from the screen's
        // origin; +repage drops the crop offset from the saved PNG.
        run({"import", "-window", "root", "-crop", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0",
             "+repage", "png:" + screenshot_path(name)});
    }
};

// The page runs on this thread in the real window while a driver thread clicks, types and reads
// the clipboard. The two threads share only the atomics and, after the join, the clipboard string.
TEST(BriefClipboardWindow, CopyDraftPutsTheEditedDraftOnTheDesktopClipboard) {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1200};
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // DISPLAY is set before glfwInit, so GLFW opens its window on the private server.
    set_env("DISPLAY", x.display.c_str());

    AppState app = make_app_state(open_store_or_fail(), {}, false);
    // Filed lines are needed for Generate to be enabled; without them the button takes no clicks.
    seed_filed_week(app.db);
    HttpsTestServer server;
    // Every POST gets the same body, whose only text is the draft. The test later checks that the
    // draft has moved away from this text because of the typing.
    server.post("/v1/responses", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"output":[{"type":"message","content":[{"type":"output_text",)"
                        R"("text":"Summary\nThe logo shipped."}]}]})",
                        "application/json");
    });
    const brief::BriefEndpoint endpoint{server.url("/v1/responses"), server.pki.ca_pem, 10s};
    // A key in the field lets Generate start the request instead of asking for a key.
    app.brief.brief_key = "sk-window";

    ASSERT_TRUE(glfwInit());
    // Undecorated and placed at 0,0, window coordinates equal screen coordinates, which the click
    // constants above depend on.
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "Client Brief clipboard", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwSetWindowPos(window, 0, 0);
    glfwMakeContextCurrent(window);
    ImGuiContext* context = ImGui::CreateContext();
    // No imgui.ini is read or written, so the layout does not depend on an earlier run.
    ImGui::GetIO().IniFilename = nullptr;
    theme::load_fonts();
    // Passing true installs GLFW's input callbacks, so xdotool's pointer and key events reach the
    // toolkit.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init(nullptr);
    theme::apply_theme(context, theme::build_palette(theme::ThemeMode::Dark, theme::kDefaultAccent, theme::kDarkBg,
                                                     theme::kDarkText, true));

    // What the driver waits for, as the frames see it.
    std::atomic<bool> draft_shown{false}, edited{false}, copied{false}, driver_done{false};
    // The driver waits for more than ten frames so the page is laid out before the first
    // screenshot and click.
    std::atomic<int> frames{0};
    std::string clipboard;
    Desktop desktop{x.display};
    // Each step waits on a flag that the frames set. When a wait times out, the later steps are
    // skipped and only driver_done is set, so the expectations below show which step failed.
    std::thread driver([&] {
        wait_until([&] { return frames > 10; }, 10000);
        desktop.screenshot("brief-clipboard-start");
        desktop.click(kGenerateX, kGenerateY);
        if (wait_until([&] { return draft_shown.load(); }, 15000)) {
            desktop.screenshot("brief-clipboard-draft");
            desktop.click(kDraftFieldX, kDraftFieldY);
            // The 40 ms between keys lets each key event arrive in its own frame.
            desktop.run({"xdotool", "type", "--delay", "40", "Edited "});
            if (wait_until([&] { return edited.load(); }, 10000)) {
                desktop.click(kCopyX, kCopyY);
                if (wait_until([&] { return copied.load(); }, 10000)) {
                    desktop.screenshot("brief-clipboard-copied");
                    // The window owns the clipboard selection after Copy and must still be
                    // answering X requests for xclip to read it. The frame loop keeps running
                    // because driver_done is not yet set.
                    clipboard = desktop.run({"xclip", "-o", "-selection", "clipboard"}).out;
                }
            }
        }
        driver_done = true;
    });

    // The 60 s cap ends the frame loop even if the driver stalls; the join below still waits for
    // the driver to finish.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!driver_done && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 20 ms for input, so frames keep coming without events and the poll can
        // pick up the worker's answer.
        glfwWaitEventsTimeout(0.02);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(theme::palette().bg));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // The poll runs before drawing, so a finished answer appears in this frame's draft.
        pages::brief_answer_poll(app.brief.brief_job, app.brief.brief_draft, app.status_text);
        client_brief_page(app, endpoint);
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        // The flags are recomputed from the app's state after every frame, and the driver reads
        // them from its own thread.
        draft_shown = !app.brief.brief_draft.empty();
        edited = app.brief.brief_draft.find("Edited ") != std::string::npos;
        copied = app.status_text == "Draft copied.";
        ++frames;
    }
    // The join orders the driver's write to clipboard before the read in the expectations below.
    driver.join();

    EXPECT_TRUE(draft_shown) << app.status_text;
    EXPECT_TRUE(edited) << app.brief.brief_draft;
    EXPECT_TRUE(copied) << app.status_text;
    // The draft must differ from the server's text, which shows the typed edit went into it.
    EXPECT_NE(app.brief.brief_draft, "Summary\nThe logo shipped.");
    EXPECT_EQ(clipboard, app.brief.brief_draft);

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context);
    glfwDestroyWindow(window);
    // The window system stays loaded: unloading the GL driver leaves its allocations unreachable.
    set_env("DISPLAY", nullptr);
}

}  // namespace
}  // namespace qm::test
