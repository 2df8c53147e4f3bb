// The Client Brief page without a window: its sentences, its buttons' effects, its answer poll, and
// the whole draft path drawn headless against a loopback server.
#include "pages/brief/brief.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <optional>
#include <thread>

#include "brief/brief_prompt.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "pages/brief/brief_seed.h"
#include "pages/pages.h"
#include "support/headless_ui.h"
#include "support/https_server.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;
using brief::BriefResult;

// Waits until the worker has answered or ended, leaving the answer in the slot.
template <class T>
bool worker_finished(JobSlot<T>& slot) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(slot.channel->mutex);
            // Either an answer or a worker that ended without one counts as finished. The answer
            // is left in the slot for brief_answer_poll to take.
            if (slot.channel->answer || slot.channel->sender_gone) return true;
        }
        // Polls every 2 ms; after 10 s it gives up and returns false, so the ASSERT fails instead
        // of hanging.
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Each test gets a Berlin time zone and a fresh store, with the app state built over it.
struct BriefPage : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    AppState app = make_app_state(open_store_or_fail(), {}, false);
};

TEST(BriefSentences, CountLineLabelsAndTheButtonsScope) {
    struct Count {
        std::size_t rows;
        Period period;
        std::string line;
    };
    // Only a count of 1 reads "line"; 0 and every other count read "lines", followed by the
    // period's name after "in".
    const std::vector<Count> counts = {
        {0, Period::Today, "0 filed lines in Today."},
        {1, Period::Last7Days, "1 filed line in Last 7 days."},
        {3, Period::Last7Days, "3 filed lines in Last 7 days."},
        {2, Period::Yesterday, "2 filed lines in Yesterday."},
        {12, Period::Last30Days, "12 filed lines in Last 30 days."},
        {1, Period::ThisMonth, "1 filed line in This month."},
        {4, Period::Custom, "4 filed lines in Custom."},
    };
    for (const auto& c : counts) EXPECT_EQ(pages::brief_count_line(c.rows, c.period), c.line);

    EXPECT_STREQ(pages::generate_label(false), "Generate Client Brief");
    EXPECT_STREQ(pages::generate_label(true), "Writing your brief\xe2\x80\xa6");
    struct Enabled {
        bool writing;
        std::size_t rows;
        bool enabled;
    };
    // All four combinations: Generate is enabled only when no request is being written and there
    // is at least one filed line.
    for (const Enabled& e : std::vector<Enabled>{{false, 0, false}, {false, 1, true}, {true, 1, false}, {true, 0, false}})
        EXPECT_EQ(pages::generate_enabled(e.writing, e.rows), e.enabled) << e.writing << " " << e.rows;
}

TEST(BriefAnswerPoll, TheFourOutcomes) {
    struct Case {
        const char* what;
        std::function<void(JobSlot<BriefResult>&, std::promise<void>&)> start;
        std::string draft_after;
        std::string status_after;
        bool slot_kept;
    };
    const std::vector<Case> cases = {
        {"a draft",
         [](JobSlot<BriefResult>& s, std::promise<void>&) { s.start([] { return BriefResult{true, "New draft"}; }); },
         "New draft", "Your client brief is ready to review.", false},
        {"a message leaves the draft",
         [](JobSlot<BriefResult>& s, std::promise<void>&) {
             s.start([] { return BriefResult{false, "OpenAI returned no written brief."}; });
         },
         "Old draft", "OpenAI returned no written brief.", false},
        {"no answer yet",
         [](JobSlot<BriefResult>& s, std::promise<void>& gate) {
             // The gate's future is shared and held by a shared_ptr, so the lambda copied into the
             // worker can still wait on it after start returns. The worker stays blocked, and the
             // poll sees no answer.
             auto wait = std::make_shared<std::shared_future<void>>(gate.get_future().share());
             s.start([wait] {
                 wait->wait();
                 return BriefResult{true, "late"};
             });
         },
         "Old draft", "before", true},
        {"the worker ended without answering",
         [](JobSlot<BriefResult>& s, std::promise<void>&) {
             // The worker body never calls the send function it is given, so the worker ends
             // without an answer and the slot reports the sender as gone.
             s.start_worker([](const std::function<void(BriefResult)>&) {});
         },
         "Old draft", "The Client Brief request stopped before it finished.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobSlot<BriefResult> slot;
        std::promise<void> gate;
        c.start(slot, gate);
        // The kept case is not waited for: its worker is blocked on the gate and would never
        // finish.
        if (!c.slot_kept) {
            ASSERT_TRUE(worker_finished(slot));
        }
        // Each case starts from the same draft and status, so the results show which of the two
        // the poll changed.
        std::string draft = "Old draft", status = "before";
        pages::brief_answer_poll(slot, draft, status);
        EXPECT_EQ(draft, c.draft_after);
        EXPECT_EQ(status, c.status_after);
        // After an answer or a disconnect the slot is emptied; only the case still waiting keeps
        // it.
        EXPECT_EQ(slot.empty(), !c.slot_kept);
        // Releases the blocked worker so it returns before the slot goes out of scope at the end
        // of the iteration.
        if (c.slot_kept) gate.set_value();
        // A second poll after an answer or a disconnect changes nothing.
        if (!c.slot_kept) {
            pages::brief_answer_poll(slot, draft, status);
            EXPECT_EQ(status, c.status_after);
        }
    }
}

TEST_F(BriefPage, TheStoredKeyFillsTheFieldAtStartAndRememberIsOff) {
    db::set_encrypted_setting(app.db, "brief_openai_key", "sk-saved");
    // A second app state over the same store reads the saved key at start. Remember still starts
    // off, even though a key is stored.
    AppState started = make_app_state(open_store_or_fail(), {}, false);
    EXPECT_EQ(started.brief.brief_key, "sk-saved");
    EXPECT_FALSE(started.brief.remember_brief_key);
    // A stored value that does not decrypt reads as no key.
    db::set_setting(app.db, "brief_openai_key", "00ff00ff");
    EXPECT_EQ(make_app_state(open_store_or_fail(), {}, false).brief.brief_key, "");
    EXPECT_EQ(make_app_state(open_store_or_fail(), {}, false).brief.brief_goal, "");
}

TEST_F(BriefPage, GenerateChecksTheKeyThenStoresItOnlyWhenRemembered) {
    // Port 1 on loopback. A started request fails there, but these cases only look at whether one
    // starts.
    const brief::BriefEndpoint nowhere{"https://127.0.0.1:1/v1/responses", "", 2s};
    struct Case {
        const char* what;
        std::string field;
        bool remember;
        std::string stored_before;
        bool starts;
        std::string stored_after;
    };
    // Whitespace-only keys count as empty and keep any stored key. The stored key is trimmed. With
    // Remember off, an earlier stored key stays.
    const std::vector<Case> cases = {
        {"empty key", "", true, "", false, ""},
        {"blank key, even with a stored one", "  \t ", true, "sk-stored", false, "sk-stored"},
        {"remember on stores the trimmed key", "  sk-new \n", true, "sk-old", true, "sk-new"},
        {"remember off leaves an earlier stored key", "sk-new", false, "sk-old", true, "sk-old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored key is cleared before each case, so stored_before alone decides what is
        // there.
        db::delete_setting(app.db, "brief_openai_key");
        if (!c.stored_before.empty()) db::set_encrypted_setting(app.db, "brief_openai_key", c.stored_before);
        BriefState brief;
        brief.brief_key = c.field;
        brief.remember_brief_key = c.remember;
        std::string status;
        pages::generate_clicked(app.db, brief, "Goal: g", status, nowhere);
        EXPECT_EQ(status, c.starts ? "Writing a brief from the preview you approved."
                                   : "Add your own OpenAI API key before generating a Client Brief.");
        EXPECT_EQ(brief.brief_job.empty(), !c.starts);
        EXPECT_EQ(db::get_encrypted_setting(app.db, "brief_openai_key"), c.stored_after);
    }
}

TEST_F(BriefPage, RememberOffAndForgetDeleteTheStoredKey) {
    db::set_encrypted_setting(app.db, "brief_openai_key", "sk-stored");
    // Turning Remember on stores nothing by itself and leaves the stored key as it was.
    pages::remember_changed(app.db, true);
    EXPECT_EQ(db::get_encrypted_setting(app.db, "brief_openai_key"), "sk-stored");
    pages::remember_changed(app.db, false);
    // The "none" default shows that the row itself was deleted, not just emptied.
    EXPECT_EQ(db::get_setting(app.db, "brief_openai_key", "none"), "none");

    db::set_encrypted_setting(app.db, "brief_openai_key", "sk-stored");
    BriefState brief;
    brief.brief_key = "sk-stored";
    brief.remember_brief_key = true;
    std::string status;
    // Forget deletes the stored row, clears the field and turns Remember off.
    pages::forget_saved_key(app.db, brief, status);
    EXPECT_EQ(db::get_setting(app.db, "brief_openai_key", "none"), "none");
    EXPECT_EQ(brief.brief_key, "");
    EXPECT_FALSE(brief.remember_brief_key);
    EXPECT_EQ(status, "The saved API key was removed from this computer.");
    // The next Generate asks for a key.
    pages::generate_clicked(app.db, brief, "Goal: g", status, {});
    EXPECT_EQ(status, "Add your own OpenAI API key before generating a Client Brief.");
}

// The page drawn headless, with the pointer and keys of a person.
struct HeadlessBrief : BriefPage {
    HeadlessUi ui{ImVec2(1000.0f, 1400.0f)};
    brief::BriefEndpoint endpoint;

    // Each frame polls for an answer and then draws the page, in the same order as the app's loop.
    // The pointer at (-1,-1) is off the page.
    void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        ui.mouse(mouse, down);
        ui.frame([&] {
            pages::brief_answer_poll(app.brief.brief_job, app.brief.brief_draft, app.status_text);
            client_brief_page(app, endpoint);
        });
    }
    // A click takes three frames: hover, press, then release. Buttons and checkboxes act on the
    // release while the item is hovered.
    void click(ImVec2 at) {
        frame(at);
        frame(at, true);
        frame(at);
    }
    ImGuiWindow* scroll_area() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("brief-scroll") != std::string::npos && w->Active) return w;
        return nullptr;
    }
    // Where the item with this id (inside the card of that id, if any) sits: the pointer is moved
    // over the page until the toolkit reports the item under it.
    std::optional<ImVec2> find(const char* id, const char* card = nullptr) {
        frame();
        ImGuiWindow* area = scroll_area();
        if (area == nullptr) return std::nullopt;
        // An item's id is its label hashed with the id of its parent scope. The parent scope is
        // the card's id inside the area when a card is named, otherwise the top of the area's id
        // stack.
        const ImGuiID seed = card ? area->GetID(card) : area->IDStack.back();
        const ImGuiID wanted = ImHashStr(id, 0, seed);
        // The area is scanned in rows 10 points apart and columns 40 points apart, from 20 to 520
        // points in from its left edge. Each probe costs a frame, and the first hovered hit wins.
        for (float y = area->Pos.y + 4; y < area->Pos.y + area->Size.y; y += 10) {
            for (float x = area->Pos.x + 20; x < area->Pos.x + 520; x += 40) {
                frame(ImVec2(x, y));
                // A disabled item is found too, since it still reports as hovered; the next test
                // relies on that.
                if (ImGui::GetCurrentContext()->HoveredId == wanted) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // Draws a frame every 5 ms until done() holds, for at most 10 s.
    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

TEST_F(HeadlessBrief, WithoutFiledTimeTheButtonTakesNoClicks) {
    app.brief.brief_key = "sk-x";
    auto generate = find("Generate Client Brief");
    ASSERT_TRUE(generate);
    // The store is fresh and has no filed lines, so the button is drawn but hovered as disabled.
    EXPECT_TRUE(ImGui::GetCurrentContext()->HoveredIdDisabled);
    click(*generate);
    EXPECT_TRUE(app.brief.brief_job.empty());
    // The status stays empty, so not even the key check ran.
    EXPECT_EQ(app.status_text, "");
}

TEST_F(HeadlessBrief, TheKeyCardRemembersAndForgetsThroughItsControls) {
    const char* card = "brief-key-card";
    // find returns nothing when the item is not drawn.
    EXPECT_FALSE(find("Forget saved key", card)) << "shown with nothing stored";

    // Remember on stores nothing by itself; turned off again it deletes a stored key.
    db::set_encrypted_setting(app.db, "brief_openai_key", "sk-stored");
    auto remember = find("Remember this encrypted on this computer", card);
    ASSERT_TRUE(remember);
    click(*remember);
    EXPECT_TRUE(app.brief.remember_brief_key);
    EXPECT_EQ(db::get_encrypted_setting(app.db, "brief_openai_key"), "sk-stored");
    click(*remember);
    EXPECT_FALSE(app.brief.remember_brief_key);
    EXPECT_EQ(db::get_setting(app.db, "brief_openai_key", "none"), "none");

    db::set_encrypted_setting(app.db, "brief_openai_key", "sk-stored");
    app.brief.brief_key = "sk-stored";
    auto forget = find("Forget saved key", card);
    ASSERT_TRUE(forget) << "not shown for a stored key";
    click(*forget);
    EXPECT_EQ(db::get_setting(app.db, "brief_openai_key", "none"), "none");
    EXPECT_EQ(app.brief.brief_key, "");
    EXPECT_EQ(app.status_text, "The saved API key was removed from this computer.");
    EXPECT_FALSE(find("Forget saved key", card));
}

TEST_F(HeadlessBrief, TheDraftPathSendsThePreviewAndShowsAnEditableDraftThatCopies) {
    seed_filed_week(app.db);
    HttpsTestServer server;
    server.post("/v1/responses", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"output":[{"type":"message","content":[{"type":"output_text","text":"Summary\nWork."}]}]})",
                        "application/json");
    });
    endpoint = {server.url("/v1/responses"), server.pki.ca_pem, 10s};
    // The goal and the key both carry surrounding spaces; the prompt, the stored key and the
    // Authorization header are expected trimmed.
    app.brief.brief_goal = "  Weekly update for Acme  ";
    app.brief.brief_key = " sk-window-key ";
    app.brief.remember_brief_key = true;

    auto generate = find("Generate Client Brief");
    ASSERT_TRUE(generate) << "no enabled Generate button";
    click(*generate);
    EXPECT_EQ(app.status_text, "Writing a brief from the preview you approved.");
    ASSERT_TRUE(frames_until([&] { return !app.brief.brief_draft.empty(); })) << app.status_text;
    EXPECT_EQ(app.brief.brief_draft, "Summary\nWork.");
    EXPECT_EQ(app.status_text, "Your client brief is ready to review.");
    EXPECT_TRUE(app.brief.brief_job.empty());
    // Remember was on, so the trimmed key was stored when Generate ran.
    EXPECT_EQ(db::get_encrypted_setting(app.db, "brief_openai_key"), "sk-window-key");

    // The prompt is rebuilt from the last seven days' totals the same way the page builds it, and
    // the request body is compared with it byte for byte.
    const auto [start, end] = period_bounds(Period::Last7Days, "", "");
    const std::string prompt = brief::build_brief_prompt(app.brief.brief_goal, db::project_task_totals(app.db, start, end));
    EXPECT_NE(prompt.find("Goal: Weekly update for Acme\n"), std::string::npos);
    // The seeded Acme entry today runs from 9:00 to 10:30, which gives the 1h 30m.
    EXPECT_NE(prompt.find("- Project: Acme Rebrand | Task: Logo | Duration: 1h 30m\n"), std::string::npos);
    auto seen = server.received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, brief::brief_request_body(prompt));
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-window-key");
    // The captured window's program and title, and the manual entry's notes, must not leave the
    // computer.
    for (const char* private_text : {"Secret", "a title that stays here", "notes that stay here"})
        EXPECT_EQ(seen[0].body.find(private_text), std::string::npos) << private_text;

    // Edit the draft as a person would: click into it and type.
    auto field = find("##brief-draft", "brief-draft-card");
    ASSERT_TRUE(field);
    click(*field);
    // The click has given the field focus. The typed characters are queued and applied over the
    // next two frames, and the text widget then writes the buffer back to the draft.
    ImGui::GetIO().AddInputCharactersUTF8("Edited ");
    frame(*field);
    frame(*field);
    EXPECT_NE(app.brief.brief_draft.find("Edited "), std::string::npos) << app.brief.brief_draft;
    EXPECT_NE(app.brief.brief_draft, "Summary\nWork.");

    auto copy = find("Copy draft", "brief-draft-card");
    ASSERT_TRUE(copy);
    click(*copy);
    EXPECT_EQ(app.status_text, "Draft copied.");
    // Copy put the current draft on the clipboard, including the typed edit.
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), app.brief.brief_draft);
}

TEST_F(HeadlessBrief, WhileWritingTheButtonWaitsForTheAnswerTakenOnThisPage) {
    seed_filed_week(app.db);
    std::atomic<bool> release{false};
    HttpsTestServer server;
    HttpsTestServer* s = &server;
    server.post("/v1/responses", [s, &release](const httplib::Request&, httplib::Response& res) {
        // The handler keeps the request open until the test sets release, so the page stays in its
        // writing state for the clicks below.
        while (!release && !s->hold(5ms)) {
        }
        // The request then fails with 401, which the page reports as not accepted.
        res.status = 401;
    });
    endpoint = {server.url("/v1/responses"), server.pki.ca_pem, 10s};
    app.brief.brief_key = "sk-x";
    auto generate = find("Generate Client Brief");
    ASSERT_TRUE(generate);
    click(*generate);
    ASSERT_FALSE(app.brief.brief_job.empty());
    // While the request is being written, the button's label changes, so it is looked up by that
    // label.
    auto writing = find("Writing your brief\xe2\x80\xa6");
    ASSERT_TRUE(writing) << "the button does not read Writing your brief";
    // This click during writing must start nothing; the single received request checked below
    // proves it.
    click(*writing);

    release = true;
    ASSERT_TRUE(frames_until([&] { return app.brief.brief_job.empty(); }));
    // The status carries the HTTP error text and the endpoint's URL.
    EXPECT_EQ(app.status_text, "OpenAI did not accept the request: HTTP status client error (401 Unauthorized) for url (" +
                                   endpoint.url + ")");
    EXPECT_EQ(server.received().size(), 1u);
    // After the job ends, the button reads Generate Client Brief again.
    EXPECT_TRUE(find("Generate Client Brief"));
}

}  // namespace
}  // namespace qm::test
