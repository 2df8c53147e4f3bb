// The search box's text searched by a background job: frames never wait for it, the last hits stay
// until newer ones arrive, and an answer equals a fresh search of the store as it then stood.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

#include "db/cipher.h"
#include "db/statement.h"
#include "db/entries.h"
#include "pages/pages.h"
#include "pages/timeline/search_cache.h"
#include "pages/timeline/timeline_fixture.h"
#include "support/headless_ui.h"

namespace qm::timeline {
namespace {

using Clock = std::chrono::steady_clock;

struct SearchJob : test::TimelineTest {
    test::HeadlessUi ui{ImVec2(1000.0f, 800.0f)};

    void frame() { ui.frame([&] { timeline_page(app); }); }

    // Frames until the shown hits answer the box's text at the store's present stamp.
    bool frames_until_answered(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            frame();
            const auto& shown = app.timeline.search.shown;
            if (shown && shown->query == app.search_text && shown->stamp == db::change_stamp(app.db)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static std::vector<int64_t> ids(const std::vector<db::Chunk>& chunks) {
        std::vector<int64_t> out;
        for (const db::Chunk& c : chunks) out.push_back(c.id);
        return out;
    }

    void expect_fresh_search() {
        ASSERT_TRUE(app.timeline.search.shown);
        const auto fresh = db::search_entries(app.db, app.search_text, kSearchLimit);
        const auto& shown = app.timeline.search.shown->hits;
        EXPECT_EQ(ids(shown), ids(fresh)) << app.search_text;
        for (std::size_t i = 0; i < std::min(shown.size(), fresh.size()); ++i) {
            EXPECT_EQ(shown[i].title, fresh[i].title);
            EXPECT_EQ(shown[i].end_ts, fresh[i].end_ts);
        }
    }

    // A year of working days, enough rows for the search to be split over threads.
    void seed_year() {
        const char* apps[] = {"Code", "firefox", "slack", "OUTLOOK", "Figma"};
        const char* titles[] = {"main.cpp - quillmere - Visual Studio Code", "Pull request #482 - GitHub",
                                "Slack | #design-review | Acme", "RE: Quote for Q3 retainer", "Acme logo \u2013 Figma"};
        std::vector<std::string> stored_apps, stored_titles;
        for (const char* a : apps) stored_apps.push_back(db::encrypt_text(app.db, a));
        for (const char* t : titles) stored_titles.push_back(db::encrypt_text(app.db, t));
        sqlite3* raw = app.db.connection.get();
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO chunk(start_ts,end_ts,app,title,kind) VALUES(?1,?2,?3,?4,'activity')", -1,
                           &insert, nullptr);
        const int64_t first = day_bounds(-365).start;
        for (int day = 0; day < 365; ++day) {
            for (int i = 0; i < 60; ++i) {
                const int64_t start = first + day * 86400 + 9 * 3600 + i * 300;
                const std::size_t pick = static_cast<std::size_t>((day * 7 + i) % 5);
                sqlite3_bind_int64(insert, 1, start);
                sqlite3_bind_int64(insert, 2, start + 240);
                sqlite3_bind_text(insert, 3, stored_apps[pick].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, stored_titles[(pick + static_cast<std::size_t>(day)) % 5].c_str(), -1,
                                  SQLITE_STATIC);
                EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    }
};

TEST_F(SearchJob, TypedCharacterByCharacterNoFrameWaitsAndTheAnswerIsAFreshSearch) {
    seed_year();
    const std::string typed = "visual studio code";
    // Hold the texts the job works on: a frame that waited for the search would never return.
    app.timeline.search.texts = std::make_shared<SearchTexts>();
    {
        std::unique_lock hold(app.timeline.search.texts->mutex);
        for (std::size_t n = 1; n <= 6; ++n) {
            app.search_text = typed.substr(0, n);
            frame();
            EXPECT_FALSE(app.timeline.search.shown) << "no answer while the job cannot run";
            EXPECT_FALSE(app.timeline.search.job.empty());
        }
    }
    // The job under way answers for its text; the box's newer text is asked for next.
    ASSERT_TRUE(frames_until_answered());
    expect_fresh_search();
    EXPECT_EQ(app.timeline.search.shown->hits.size(), kSearchLimit);

    for (std::size_t n = 7; n <= typed.size(); ++n) {
        const SearchAnswer before = *app.timeline.search.shown;
        app.search_text = typed.substr(0, n);
        frame();
        // The hits on screen are the last answer's until the new one is taken.
        ASSERT_TRUE(app.timeline.search.shown);
        EXPECT_EQ(app.timeline.search.shown->query, before.query);
        ASSERT_TRUE(frames_until_answered()) << app.search_text;
        expect_fresh_search();
    }
    app.search_text = "no such text anywhere";
    ASSERT_TRUE(frames_until_answered());
    EXPECT_TRUE(app.timeline.search.shown->hits.empty());
}

TEST_F(SearchJob, ChangesFromAnotherConnectionShowWhenTheJobAnswers) {
    block(1000, 1100, "Mail", "activity", "Invoice for Acme");
    app.search_text = "acme";
    ASSERT_TRUE(frames_until_answered());
    ASSERT_EQ(app.timeline.search.shown->hits.size(), 1u);
    frame();
    EXPECT_TRUE(app.timeline.search.job.empty()) << "nothing changed: no new job";

    // The recorder's connection adds a block; this connection did nothing.
    db::Db other = test::open_store_or_fail();
    db::insert_captured_chunk(other, 2000, 2100, "/usr/bin/code", "Code", "acme/site", "activity");
    ASSERT_TRUE(frames_until_answered());
    ASSERT_EQ(app.timeline.search.shown->hits.size(), 2u);
    EXPECT_EQ(app.timeline.search.shown->hits[0].title, "acme/site");  // newest first

    db::run_statement(other, "DELETE FROM chunk WHERE start_ts=?1", {int64_t{1000}});
    ASSERT_TRUE(frames_until_answered());
    EXPECT_EQ(app.timeline.search.shown->hits.size(), 1u);

    // This connection's own write moves the stamp too.
    const int64_t acme = make_project("Acme");
    db::run_statement(app.db, "UPDATE chunk SET project_id=?1", {acme});
    ASSERT_TRUE(frames_until_answered());
    EXPECT_EQ(app.timeline.search.shown->hits.at(0).project_id, acme);

    // Another text is searched afresh; a trailing blank is part of the needle.
    app.search_text = "acme ";
    ASSERT_TRUE(frames_until_answered());
    EXPECT_TRUE(app.timeline.search.shown->hits.empty());
    app.search_text = "ACME/";
    ASSERT_TRUE(frames_until_answered());
    EXPECT_EQ(app.timeline.search.shown->hits.size(), 1u);

    // A cleared box lets the remembered texts go.
    app.search_text = "   ";
    frame();
    EXPECT_FALSE(app.timeline.search.texts);
    EXPECT_FALSE(app.timeline.search.shown);
}

TEST_F(SearchJob, AtMostTwoHundredNewestFirst) {
    for (int i = 0; i < 230; ++i) block(1000 + i * 10, 1005 + i * 10, "Term", "activity", "build " + std::to_string(i));
    app.search_text = "build";
    ASSERT_TRUE(frames_until_answered());
    const auto& hits = app.timeline.search.shown->hits;
    ASSERT_EQ(hits.size(), kSearchLimit);
    EXPECT_EQ(hits.front().title, "build 229");
    EXPECT_EQ(hits.back().title, "build 30");
}

TEST_F(SearchJob, SearchingIsSaidOnlyAfterAMomentAndRefreshesWaitForTheirShare) {
    block(1000, 1100, "Mail", "activity", "Invoice for Acme");
    SearchState state;
    state.texts = std::make_shared<SearchTexts>();
    const Clock::time_point t0 = Clock::now();
    {
        std::unique_lock hold(state.texts->mutex);
        EXPECT_FALSE(search_step(state, app.db, "acme", t0).searching);
        EXPECT_FALSE(search_step(state, app.db, "acme", t0 + kSearchMoment / 2).searching);
        EXPECT_TRUE(search_step(state, app.db, "acme", t0 + kSearchMoment).searching);
        // A newer text starts its own moment.
        EXPECT_FALSE(search_step(state, app.db, "acm", t0 + kSearchMoment).searching);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    SearchView view;
    while (Clock::now() < deadline && !(view.shown && view.shown->query == "acm")) {
        view = search_step(state, app.db, "acm", t0 + 2 * kSearchMoment);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(view.shown);
    EXPECT_FALSE(view.searching) << "hits of the text are shown";

    // After a change of the store the same text is searched again only once four times the last
    // job's length has passed since its answer.
    state.shown->took = std::chrono::seconds(10);
    const Clock::time_point answered = state.answered_at;
    db::insert_captured_chunk(app.db, 2000, 2100, "/usr/bin/code", "Code", "acme/site", "activity");
    search_step(state, app.db, "acm", answered + std::chrono::seconds(39));
    EXPECT_TRUE(state.job.empty());
    search_step(state, app.db, "acm", answered + std::chrono::seconds(40));
    EXPECT_FALSE(state.job.empty());
}

}  // namespace
}  // namespace qm::timeline
