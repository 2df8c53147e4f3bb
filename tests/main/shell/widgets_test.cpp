/*
 * Exercises the shell's drawing helpers in a headless toolkit context. It covers the baked fonts
 * and the atlas that grows as texts ask for characters, text measuring and one-line labels, the
 * colours and geometry of app_button and the styled toolkit controls, the stat tile, and the
 * project picker's lookup, clearing and drop-downs. Most tests run frames through HeadlessUi,
 * capture with record the vertices one widget call appends to the window draw list, and judge the
 * result by vertex colour and position through Drawn and box_of. The current palette is global, so
 * PaletteGuard sets it for a scope and puts kDark back. Mouse state is set with ui.mouse before
 * each frame, so press, hold and release each need their own frame.
 */
#include "main/shell/widgets.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <imgui_stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "main/shell/layout.h"
#include "support/headless_ui.h"
#include "theme/palette.h"

namespace qm {
namespace {

using theme::Palette;
using theme::Rgba;
using theme::rgb;
using theme::ThemeMode;

// The two reference palettes share the accent and the custom colours and differ only in mode, so
// colour differences between them come from the mode alone.
const Palette kDark = theme::build_palette(ThemeMode::Dark, theme::kDefaultAccent, theme::kDarkBg,
                                           theme::kDarkText, true);
const Palette kLight = theme::build_palette(ThemeMode::Light, theme::kDefaultAccent, theme::kDarkBg,
                                            theme::kDarkText, true);

struct PaletteGuard {
    // Sets the global palette for the guard's scope. The destructor restores kDark rather than the
    // palette that was set before, so tests expect kDark as the resting state.
    explicit PaletteGuard(const Palette& p) { theme::set_palette(p); }
    ~PaletteGuard() { theme::set_palette(kDark); }
};

// What a frame drew for one widget call: the vertices added to the window's draw list.
struct Drawn {
    // A copy of the vertices only, not the indices. Tests judge only which colours appear and
    // where they lie.
    std::vector<ImDrawVert> vertices;

    // Matches the colour exactly, alpha included, so a shade with different alpha counts as
    // another colour.
    bool has_colour(ImU32 col) const {
        return std::any_of(vertices.begin(), vertices.end(), [&](const ImDrawVert& v) { return v.col == col; });
    }
    float min_y_of(ImU32 col) const {
        // Starts at 1e9 and stays there when no vertex has the colour. Callers check the result
        // against 1e9f to catch a missing colour.
        float y = 1e9f;
        for (const ImDrawVert& v : vertices) {
            if (v.col == col) y = std::min(y, v.pos.y);
        }
        return y;
    }
};

// Must run inside a frame with a current window. Anything the widget draws into another window's
// list, such as a popup, is not captured.
Drawn record(const std::function<void()>& widget) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const int before = draw->VtxBuffer.Size;
    widget();
    Drawn d;
    // Copies only the vertices appended since before was taken, so earlier items in the window do
    // not count.
    d.vertices.assign(draw->VtxBuffer.Data + before, draw->VtxBuffer.Data + draw->VtxBuffer.Size);
    return d;
}

struct Box {
    // Starts inverted, so the first point added sets all four edges. A box that received nothing
    // keeps x0 greater than x1, which tests read as nothing drawn.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    void add(ImVec2 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// The bounding box of the vertices whose colour the predicate accepts.
Box box_of(const Drawn& d, std::function<bool(ImU32)> wanted) {
    Box box;
    for (const ImDrawVert& v : d.vertices)
        if (wanted(v.col)) box.add(v.pos);
    return box;
}

// ---- fonts -------------------------------------------------------------------------------------

TEST(Fonts, EveryTextSizeIsBakedInBothWeights) {
    // Every size that texts use must be baked in advance, regular and strong, with the exact
    // requested size.
    test::HeadlessUi ui{ImVec2(1240, 860)};
    for (const float size : {11.0f, 11.5f, 12.0f, 12.2f, 12.5f, 13.0f, 13.5f, 14.0f, 14.5f, 15.0f, 15.5f, 18.0f,
                             20.0f, 21.0f, 22.0f}) {
        ImFont* regular = theme::font(size);
        ImFont* strong = theme::font(size, true);
        ASSERT_NE(regular, nullptr) << size;
        ASSERT_NE(strong, nullptr) << size;
        EXPECT_FLOAT_EQ(regular->FontSize, size);
        EXPECT_FLOAT_EQ(strong->FontSize, size);
        // Strong is a separate font object, not the regular one drawn heavier.
        EXPECT_NE(regular, strong) << size;
    }
    ASSERT_NE(theme::mono_font(), nullptr);
    EXPECT_FLOAT_EQ(theme::mono_font()->FontSize, 12.0f);
    // The atlas's first font, which the toolkit uses by default, is the regular 13-point one.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], theme::font(13));
}

TEST(Fonts, MissingSizesGiveTheNearestOfTheSameWeight) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // The nearest baked size is used: 12.4 is 0.1 from 12.5 but 0.2 from 12.2, and 16.9 is 1.1
    // from 18 but 1.4 from 15.5. Sizes past the ends clamp to 22 and 11, and the weight asked for
    // is kept.
    EXPECT_FLOAT_EQ(theme::font(12.4f)->FontSize, 12.5f);
    EXPECT_FLOAT_EQ(theme::font(100)->FontSize, 22.0f);
    EXPECT_FLOAT_EQ(theme::font(1, true)->FontSize, 11.0f);
    EXPECT_EQ(theme::font(16.9f, true), theme::font(18, true));
}

TEST(Fonts, HoldPrintableAsciiAndTheProgramsPunctuationFromTheStart) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    for (const bool strong : {false, true}) {
        ImFont* f = theme::font(13, strong);
        // These characters must be present before any text has asked for them.
        for (const ImWchar c : {ImWchar(' '), ImWchar('A'), ImWchar('~'), ImWchar(0x00B7), ImWchar(0x2026)})
            EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
        // A character no font has is drawn as the replacement character, not as "?".
        EXPECT_EQ(f->FallbackChar, 0xFFFD);
        // The atlas starts without this character, which the next test adds by drawing text that
        // uses it.
        EXPECT_EQ(f->FindGlyphNoFallback(0x6F22), nullptr);  // nothing has asked for it yet
    }
    // false means nothing new was asked for, so there is no rebuild.
    EXPECT_FALSE(theme::update_font_atlas());
}

// Frames that draw texts of several scripts, then the atlas rebuilt as the window does between frames.
TEST(Fonts, AddTheCharactersTextsAskForAtTheNextBuild) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const std::string han = "\xE6\xBC\xA2\xE5\xAD\x97";                 // Chinese
    const std::string kana = "\xE3\x81\x8B\xE3\x81\xAA";                // Japanese
    const std::string hangul = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";  // Korean
    const std::string latin = "caf\xC3\xA9 \xD0\x96 \xCE\xA9 \xE2\x82\xAC \xE2\x86\x92 \xE2\x80\x94";
    ImFont* const regular = theme::font(13);
    ImFont* const strong = theme::font(22, true);
    // Width measured before the characters are loaded, for comparison after the rebuild.
    const float unloaded = theme::text_width(han, 13);
    ui.frame([&] {
        theme::label(han + " " + kana, 13, theme::kDarkText);
        theme::paint_text(ImGui::GetWindowDrawList(), ImVec2(10, 10), hangul, 13, theme::kDarkText);
        ImGui::TextUnformatted(latin.c_str());
        // Text the toolkit draws itself does not pass through theme's drawing calls, so its
        // characters are registered with note_glyphs.
        theme::note_glyphs(latin);  // as a field or a wrapped text does for what the toolkit draws itself
    });
    // Characters asked for during a frame arrive only when update_font_atlas runs between frames.
    EXPECT_EQ(regular->FindGlyphNoFallback(0x6F22), nullptr);  // not before the build
    ASSERT_TRUE(theme::update_font_atlas());
    // The same fonts, now holding the characters: CJK from the fallback font, the rest from DejaVu.
    EXPECT_EQ(theme::font(13), regular);
    for (const ImWchar c : {0x6F22, 0x5B57, 0x304B, 0x306A, 0xD55C, 0xAD6D, 0xC5B4, 0x00E9, 0x0416, 0x03A9, 0x20AC,
                            0x2192, 0x2014})
        EXPECT_NE(regular->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
    // The width changes once real glyphs replace the fallback ones.
    EXPECT_NE(theme::text_width(han, 13), unloaded);
    // Only the font a text was drawn in holds its characters.
    EXPECT_EQ(strong->FindGlyphNoFallback(0x6F22), nullptr);
    // Drawing the same texts again asks for nothing new: no rebuild.
    ui.frame([&] { theme::label(han + " " + kana + " " + hangul, 13, theme::kDarkText); });
    EXPECT_FALSE(theme::update_font_atlas());
    // A rebuilt atlas still draws.
    EXPECT_GT(ui.frame([&] { theme::label(han, 13, theme::kDarkText); }), 0);
}

TEST(Fonts, CharactersNoFontHasShowTheReplacementGlyph) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // Neither kind of character is held by any font the atlas loads.
    const std::string emoji = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89";  // two colour emoji
    const std::string private_use = "\xEE\x80\x80";                  // U+E000
    ui.frame([&] {
        theme::label(emoji, 12, theme::kDarkText);
        theme::label(private_use, 12, theme::kDarkText);
    });
    // The first build after asking. Its result is not checked here, only what it leaves behind.
    theme::update_font_atlas();
    const float replacement = theme::text_width("\xEF\xBF\xBD", 12);
    // The replacement glyph is wider than "?", so the widths below cannot come from a question
    // mark.
    EXPECT_GT(replacement, theme::text_width("?", 12));
    // Each missing character takes exactly one replacement's width, so two emoji take two.
    EXPECT_FLOAT_EQ(theme::text_width(emoji, 12), 2 * replacement);
    EXPECT_FLOAT_EQ(theme::text_width(private_use, 12), replacement);
    // Asked once, a missing character is not asked again, so it costs no rebuild per frame.
    ui.frame([&] { theme::label(emoji + private_use, 12, theme::kDarkText); });
    EXPECT_FALSE(theme::update_font_atlas());
}

TEST(Fonts, OneLineTextsShowControlsAsTheReplacementCharacter) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const std::string r = "\xEF\xBF\xBD";
    // one_line turns each control character into one replacement character: "\r\n" gives two, and
    // the escape and the two-byte C1 control give one each.
    EXPECT_EQ(theme::one_line("a\r\nb\x1B\xC2\x85"), "a" + r + r + "b" + r + r);
    const float line = theme::text_size("ab", 12).y;
    // The last literal is split after "\x9B" because '3' is a hex digit and would otherwise be
    // read into the escape. Measuring must treat controls exactly as one_line does.
    for (const char* text : {"two\nlines", "cr\rlf", "nul\x01tab\t", "c1\xC2\x9B" "31m"}) {
        EXPECT_FLOAT_EQ(theme::text_size(text, 12).y, line) << text;
        EXPECT_FLOAT_EQ(theme::text_width(text, 12), theme::text_width(theme::one_line(text), 12)) << text;
        ImVec2 got;
        Drawn d;
        ui.frame([&] {
            d = record([&] { theme::label(text, 12, theme::kDarkText); });
            got = ImGui::GetItemRectSize();
        });
        EXPECT_FLOAT_EQ(got.y, line) << text;
        const Box box = box_of(d, [](ImU32) { return true; });
        // What the label paints is no taller than one line, so no control starts a new line.
        EXPECT_LE(box.y1 - box.y0, line) << text;
    }
}

TEST(Fonts, TextSizeFollowsSizeAndWeight) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const float regular = theme::text_width("Quillmere", 13.5f);
    EXPECT_GT(regular, 0);
    EXPECT_GT(theme::text_width("Quillmere", 13.5f, true), regular);
    EXPECT_GT(theme::text_width("Quillmere", 22), theme::text_width("Quillmere", 13.5f));
    EXPECT_FLOAT_EQ(theme::text_width("", 13.5f), 0.0f);
    // Widths add up within 0.01, so a text can be measured in pieces.
    EXPECT_NEAR(theme::text_width("ab", 12), theme::text_width("a", 12) + theme::text_width("b", 12), 0.01);
    // One line, however long.
    const std::string long_text(300, 'x');
    // Three hundred characters stay one line high; measuring never wraps.
    EXPECT_FLOAT_EQ(theme::text_size(long_text, 12).y, theme::text_size("x", 12).y);
}

TEST(Fonts, LabelTakesTheSizeOfItsText) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    ImVec2 got;
    ImU32 drawn_colour = 0;
    ui.frame([&] {
        // The first vertex stands for the whole label, because a label draws in a single colour.
        const Drawn d = record([&] { theme::label("Where the time went today", 15, rgb(214, 160, 74), true); });
        got = ImGui::GetItemRectSize();
        drawn_colour = d.vertices.empty() ? 0 : d.vertices.front().col;
    });
    const ImVec2 want = theme::text_size("Where the time went today", 15, true);
    // Width may differ by up to a point and height by only 0.01, because the line height is fixed
    // by the font.
    EXPECT_NEAR(got.x, want.x, 1.0);
    EXPECT_NEAR(got.y, want.y, 0.01);
    EXPECT_EQ(drawn_colour, IM_COL32(214, 160, 74, 255));
}

// ---- button face and body ----------------------------------------------------------------------

ButtonResponse state(bool hovered, bool held) {
    // A response with only hovered and held set, enough for button_face to choose colours.
    ButtonResponse r;
    r.hovered = hovered;
    r.held = held;
    return r;
}

TEST(ButtonFace, ColoursByStateOnBothPalettes) {
    struct Case {
        const Palette* palette;
        bool hovered, held;
        Rgba fill, outline, label;
    } cases[] = {
        // Dark: base mix((37,40,44), accent, 0.05) = (43,44,55).
        {&kDark, false, false, rgb(43, 44, 55), rgb(56, 59, 63), rgb(220, 224, 230)},
        {&kDark, true, false, rgb(69, 59, 99), rgb(170, 125, 254), rgb(233, 237, 243)},
        {&kDark, false, true, rgb(30, 31, 39), rgb(170, 125, 254), rgb(220, 224, 230)},
        {&kDark, true, true, rgb(30, 31, 39), rgb(170, 125, 254), rgb(220, 224, 230)},  // pressed wins
        // Light: base mix((237,238,238), accent, 0.05) = (233,232,239).
        {&kLight, false, false, rgb(233, 232, 239), rgb(217, 218, 219), rgb(34, 37, 43)},
        {&kLight, true, false, rgb(218, 206, 243), rgb(134, 94, 210), rgb(20, 23, 29)},
        {&kLight, true, true, rgb(240, 239, 244), rgb(134, 94, 210), rgb(34, 37, 43)},
    };
    for (const Case& c : cases) {
        PaletteGuard guard(*c.palette);
        // PaletteGuard is recreated for each case, so button_face reads the palette of that case.
        const ButtonFace face = button_face(state(c.hovered, c.held));
        const std::string what = std::string(c.palette->dark ? "dark" : "light") + (c.hovered ? " hovered" : "") +
                                 (c.held ? " held" : "");
        EXPECT_EQ(face.fill, c.fill) << what;
        EXPECT_EQ(face.outline, c.outline) << what;
        EXPECT_EQ(face.label, c.label) << what;
        // pressed and hovered repeat the response's flags, while the colours follow held first:
        // hovered and held together draw as held.
        EXPECT_EQ(face.pressed, c.held) << what;
        EXPECT_EQ(face.hovered, c.hovered) << what;
    }
}

// ---- what a user sees of app_button ---------------------------------------------------------

TEST(AppButtonLooks, TheLabelSitsInsideItsButtonWithRoomAround) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // "Delete##3" is included to show that the hashes are drawn as part of the label.
    const char* const labels[] = {"W", "Save", "Add time by hand", "Generate Client Brief", "Delete##3"};
    for (const Palette* palette : {&kDark, &kLight}) {
        PaletteGuard guard(*palette);
        for (const char* label : labels) {
            ButtonResponse r;
            Drawn d;
            ui.frame([&] { d = record([&] { r = app_button(label); }); });
            // The ink is the label colour for the state that was drawn, so only label vertices are
            // collected.
            const ImU32 ink = theme::to_imgui(button_face(r).label);
            const Box text = box_of(d, [&](ImU32 c) { return c == ink; });
            ASSERT_LT(text.x0, text.x1) << label << ": no label drawn";
            // The label stays at least 10 points inside the left and right edges and 4 points
            // inside the top and bottom.
            EXPECT_GE(text.x0, r.min.x + 10) << label;
            EXPECT_LE(text.x1, r.max.x - 10) << label;
            EXPECT_GE(text.y0, r.min.y + 4) << label;
            EXPECT_LE(text.y1, r.max.y - 4) << label;
        }
    }
}

TEST(AppButtonLooks, NeighbouringButtonsDoNotPaintOverEachOther) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // Checked both on one line and stacked.
    for (const bool side_by_side : {true, false}) {
        ButtonResponse first;
        ButtonResponse second;
        Drawn first_drawn;
        ui.frame([&] {
            first_drawn = record([&] { first = app_button("Unfile"); });
            if (side_by_side) ImGui::SameLine();
            second = app_button("Delete");
        });
        // Everything the first button paints, its shadow included, stays clear of the second.
        const Box painted = box_of(first_drawn, [](ImU32) { return true; });
        if (side_by_side) {
            EXPECT_LT(first.max.x, second.min.x);
            EXPECT_LT(painted.x1, second.min.x);
        } else {
            EXPECT_LT(first.max.y, second.min.y);
            EXPECT_LT(painted.y1, second.min.y);
        }
    }
}

// ---- app_button in a live toolkit frame ---------------------------------------------------------

TEST(AppButton, IsThirtyPointsWiderThanItsLabelAndAtLeast31High) {
    // Width is the label width plus 30, at least 30. Height is the label height plus 16, at least
    // 31. An empty label therefore gives a 30-point-wide button.
    test::HeadlessUi ui{ImVec2(1240, 860)};
    struct Case {
        const char* label;
        const char* shown;
    } cases[] = {{"Save", "Save"}, {"Generate Client Brief", "Generate Client Brief"}, {"", ""},
                 {"Delete##7", "Delete##7"}, {"Beta ## Internal", "Beta ## Internal"}, {"Beta ### x", "Beta ### x"}};
    for (const Case& c : cases) {
        ImVec2 size;
        ui.frame([&] {
            app_button(c.label);
            size = ImGui::GetItemRectSize();
        });
        // Measured on the whole caption, "##" and "###" included, because app_button neither cuts
        // nor hides them.
        const ImVec2 text = theme::text_size(c.shown, 13.5f);
        EXPECT_FLOAT_EQ(size.x, app_button_size(c.label).x) << c.label;
        EXPECT_FLOAT_EQ(size.y, app_button_size(c.label).y) << c.label;
        EXPECT_FLOAT_EQ(size.x, std::max(text.x + 30, 30.0f)) << c.label;
        EXPECT_FLOAT_EQ(size.y, std::max(text.y + 16, 31.0f)) << c.label;
        // kButtonHeight is the least height any button has.
        EXPECT_GE(size.y, kButtonHeight) << c.label;
    }
    ImVec2 empty;
    ui.frame([&] {
        app_button("");
        empty = ImGui::GetItemRectSize();
    });
    EXPECT_FLOAT_EQ(empty.x, 30.0f);
}

TEST(AppButton, SameCaptionUnderPushedIdsAreDifferentButtons) {
    // Each pair is submitted under ids 1 and 2. The resulting item ids must differ, so equal or
    // hash-bearing captions never merge into one button.
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // Names that the toolkit would cut at "##", or whose "###" would reset the id, stay apart
    // under the ids their rows push.
    for (const auto& [a, b] : {std::pair{"Delete", "Delete"}, std::pair{"Beta ## Internal", "Beta ## External"},
                               std::pair{"Beta ### x", "Gamma ### x"}}) {
        ImGuiID first = 0;
        ImGuiID second = 0;
        ui.frame([&] {
            ImGui::PushID(1);
            app_button(a);
            first = ImGui::GetItemID();
            ImGui::PopID();
            ImGui::PushID(2);
            app_button(b);
            second = ImGui::GetItemID();
            ImGui::PopID();
        });
        // A zero id would mean the button submitted no item the toolkit can track.
        EXPECT_NE(first, 0u) << a;
        EXPECT_NE(first, second) << a;
    }
}

TEST(AppButton, ShowsNamesWithHashesWhole) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // The painted label spans the whole caption's width within 3 points. That holds for "##" alone
    // and for a caption ending in "##".
    for (const char* label : {"Beta ## Internal", "Beta ### x", "##", "a##"}) {
        ButtonResponse r;
        Drawn d;
        ui.frame([&] { d = record([&] { r = app_button(label); }); });
        const ImU32 ink = theme::to_imgui(button_face(r).label);
        const Box text = box_of(d, [&](ImU32 c) { return c == ink; });
        EXPECT_NEAR(text.x1 - text.x0, theme::text_width(label, 13.5f), 3.0f) << label;
    }
}

TEST(AppButton, HoldSinksTheLabelDropsTheShadowAndReleaseClicks) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // The shadow and the bright highlight are drawn at rest; holding the button swaps them for the
    // dim highlight.
    const ImU32 near_shadow = IM_COL32(0, 0, 0, 60);
    const ImU32 bright_highlight = IM_COL32(255, 255, 255, 20);
    const ImU32 dim_highlight = IM_COL32(255, 255, 255, 8);
    // The resting label colour on kDark, which is the palette in force here.
    const ImU32 label = theme::to_imgui(rgb(220, 224, 230));

    ButtonResponse r;
    Drawn d;
    // Each step sets the pointer and button first, then runs a frame, so the widget sees that
    // input.
    auto step = [&](ImVec2 mouse, bool down) {
        ui.mouse(mouse, down);
        ui.frame([&] { d = record([&] { r = app_button("Export CSV"); }); });
    };

    // A frame with the pointer far away learns where the button lies before it is hovered.
    step(ImVec2(-100, -100), false);  // away: learn where the button is
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    EXPECT_FALSE(r.hovered);
    EXPECT_TRUE(d.has_colour(near_shadow));
    EXPECT_TRUE(d.has_colour(bright_highlight));
    // The label's top edge at rest, used below to measure how far it sinks.
    const float rest_label_y = d.min_y_of(label);
    ASSERT_LT(rest_label_y, 1e9f);

    step(centre, false);
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(r.held);
    EXPECT_FALSE(r.clicked);

    // The press is held for two frames, and the held look is checked on the second.
    step(centre, true);
    step(centre, true);
    EXPECT_TRUE(r.held);
    EXPECT_FALSE(r.clicked);
    EXPECT_FALSE(d.has_colour(near_shadow));
    EXPECT_FALSE(d.has_colour(bright_highlight));
    EXPECT_TRUE(d.has_colour(dim_highlight));
    // Held, the label sinks by exactly one point.
    EXPECT_FLOAT_EQ(d.min_y_of(label), rest_label_y + 1);

    // Releasing over the button reports clicked in that frame and brings the shadow back.
    step(centre, false);
    EXPECT_TRUE(r.clicked);
    EXPECT_FALSE(r.held);
    EXPECT_TRUE(d.has_colour(near_shadow));
}

TEST(AppButton, ReleasingAwayFromTheButtonIsNoClick) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    ButtonResponse r;
    auto step = [&](ImVec2 mouse, bool down) {
        ui.mouse(mouse, down);
        ui.frame([&] { r = app_button("Delete"); });
    };
    step(ImVec2(-100, -100), false);
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    step(centre, false);
    step(centre, true);
    // The pointer leaves while still held and is released away, which must not count as a click.
    step(ImVec2(900, 700), true);
    step(ImVec2(900, 700), false);
    EXPECT_FALSE(r.clicked);
}

// ---- toolkit controls in the Palette's colours ---------------------------------------------------

// The fills and outlines one control drew, at rest, hovered and held, with its frame's place.
struct ControlFrames {
    // The vertices drawn at rest, hovered and held, and the control's rectangle from the resting
    // frame.
    Drawn rest, hovered, held;
    ImVec2 min, max;
};

ControlFrames draw_control(test::HeadlessUi& ui, const std::function<void()>& control) {
    // Every frame places the control at (100, 100), so positions from different frames can be
    // compared.
    ControlFrames f;
    const auto step = [&](ImVec2 mouse, bool down, Drawn& into) {
        ui.mouse(mouse, down);
        ui.frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(100, 100));
            into = record(control);
            // Comparing addresses picks out the resting step, the only one that records the
            // rectangle.
            if (&into == &f.rest) {
                f.min = ImGui::GetItemRectMin();
                f.max = ImGui::GetItemRectMax();
            }
        });
    };
    step(ImVec2(-100, -100), false, f.rest);
    // Six points in from the left edge and halfway down, which is inside a check box's square as
    // well as inside wider controls.
    const ImVec2 inside(f.min.x + 6, (f.min.y + f.max.y) / 2);
    step(inside, false, f.hovered);
    step(inside, true, f.held);
    // Held twice, keeping the second frame, so the held look has settled.
    step(inside, true, f.held);
    // Released, then a click away that closes an opened list and ends any editing.
    Drawn away;
    // Release, then a click far away, so an opened list closes and any edit ends before the next
    // control is drawn. These frames are thrown away.
    step(inside, false, away);
    step(ImVec2(1000, 800), true, away);
    step(ImVec2(1000, 800), false, away);
    return f;
}

TEST(ToolkitControls, HoveredOutlineAndRestingFillFollowThePalette) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    std::string text;
    // The state the four controls edit. It lives outside the frames so that edits persist from one
    // frame to the next.
    bool ticked = true;
    float zoom = 1;
    struct Case {
        const char* what;
        std::function<void()> control;
        bool control_fill;  // filled `control` rather than the text fields' `bg`
        bool square;        // only the box at the item's left end is framed
    } cases[] = {
        {"text field", [&] { text_field("##f", "hint", text, 120); }, false, false},
        {"check box", [&] { check_box("Strict mode", &ticked); }, true, true},
        {"drop-down",
         [&] {
             ImGui::SetNextItemWidth(150);
             if (begin_combo("##c", "No project")) end_combo();
         },
         true, false},
        {"slider",
         [&] {
             ImGui::SetNextItemWidth(150);
             ImGui::SliderFloat("##s", &zoom, 1, 4, "");
             // hover_outline follows the slider, so the slider gets the same hovered outline as
             // the other controls.
             hover_outline();
         },
         false, false},
    };
    for (const Palette* palette : {&kDark, &kLight}) {
        PaletteGuard guard(*palette);
        // The palette is applied to the toolkit's style as well as set globally, because these
        // controls draw with the style's colours.
        theme::apply_theme(ui.context, *palette);
        const ImU32 faint = theme::to_imgui(palette->text_faint);
        const ImU32 control = theme::to_imgui(palette->control);
        const ImU32 sunken = theme::to_imgui(palette->bg);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (palette->dark ? " dark" : " light");
            const ControlFrames f = draw_control(ui, c.control);
            // At rest there is no faint outline but there is the line-coloured one. Hovered shows
            // the faint outline, and held or edited drops it again.
            EXPECT_FALSE(f.rest.has_colour(faint)) << what;
            EXPECT_TRUE(f.rest.has_colour(theme::to_imgui(palette->line))) << what << ": resting outline";
            ASSERT_TRUE(f.hovered.has_colour(faint)) << what << ": hovered outline";
            EXPECT_FALSE(f.held.has_colour(faint)) << what << ": held or edited keeps the outline";
            // The slider is left out of the fill check, so only its outlines are judged.
            if (c.what != std::string("slider")) {
                EXPECT_EQ(f.rest.has_colour(control), c.control_fill) << what;
                EXPECT_EQ(f.rest.has_colour(sunken), !c.control_fill) << what;
            }
            // The hovered outline lies on the frame's edge, around the box alone for a check box.
            const Box outline = box_of(f.hovered, [&](ImU32 col) { return col == faint; });
            // A check box's square is one frame height wide, so its outline ends that far from the
            // left edge.
            const float side = ImGui::GetFrameHeight();
            // A tolerance of 1.5 points on each edge.
            EXPECT_NEAR(outline.x0, f.min.x, 1.5f) << what;
            EXPECT_NEAR(outline.y0, f.min.y, 1.5f) << what;
            EXPECT_NEAR(outline.x1, c.square ? f.min.x + side : f.max.x, 1.5f) << what;
            EXPECT_NEAR(outline.y1, c.square ? f.min.y + side : f.max.y, 1.5f) << what;
        }
    }
    // Restores the kDark style so later tests draw with the default colours.
    theme::apply_theme(ui.context, kDark);
}

TEST(ToolkitControls, ADraggedSliderShowsItsGripOnTheAccent) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // A light palette with an amber accent, to check the grip colours against a light accent.
    const Palette amber = theme::build_palette(ThemeMode::Light, rgb(220, 168, 62), theme::kDarkBg,
                                               theme::kDarkText, true);
    PaletteGuard guard(amber);
    theme::apply_theme(ui.context, amber);
    float zoom = 2;
    const ControlFrames f = draw_control(ui, [&] {
        ImGui::SetNextItemWidth(150);
        ImGui::SliderFloat("##s", &zoom, 1, 4, "");
    });
    EXPECT_TRUE(f.held.has_colour(theme::to_imgui(amber.accent)));
    // While the slider is dragged, it draws the accent and rgb(16, 18, 22). The second colour is
    // absent at rest.
    EXPECT_TRUE(f.held.has_colour(theme::to_imgui(rgb(16, 18, 22))));
    EXPECT_FALSE(f.rest.has_colour(theme::to_imgui(rgb(16, 18, 22))));
    theme::apply_theme(ui.context, kDark);
}

TEST(SelectableText, APressedEntrysLabelReadsOnTheAccent) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    struct Case {
        Rgba accent;
        Rgba pressed_label;
    } cases[] = {{rgb(220, 168, 62), rgb(16, 18, 22)}, {theme::kDefaultAccent, rgb(245, 247, 250)}};
    for (const Case& c : cases) {
        const Palette p = theme::build_palette(ThemeMode::Dark, c.accent, theme::kDarkBg, theme::kDarkText, true);
        PaletteGuard guard(p);
        theme::apply_theme(ui.context, p);
        const ControlFrames f = draw_control(ui, [] { selectable_text("Last 7 days", "Last 7 days", false, ImVec2(110, 28)); });
        const ImU32 text = theme::to_imgui(p.text);
        const ImU32 on_accent = theme::to_imgui(c.pressed_label);
        EXPECT_TRUE(f.rest.has_colour(text));
        EXPECT_TRUE(f.hovered.has_colour(text));
        EXPECT_FALSE(f.hovered.has_colour(on_accent));
        EXPECT_TRUE(f.held.has_colour(theme::to_imgui(c.accent)));
        EXPECT_TRUE(f.held.has_colour(on_accent));
        // Pressed, the label uses only the colour chosen for the accent, never the ordinary text
        // colour.
        EXPECT_FALSE(f.held.has_colour(text));
    }
    theme::apply_theme(ui.context, kDark);
}

// selectable_text is compared with the toolkit's own Selectable: same label box for each size and
// alignment, and the same item id.
TEST(SelectableText, PaintsItsLabelWhereTheToolkitWouldAndKeepsTheToolkitsId) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const ImU32 ink = theme::to_imgui(kDark.text);
    struct Case {
        ImVec2 size, align;
    } cases[] = {{ImVec2(0, 0), ImVec2(0, 0)}, {ImVec2(140, 30), ImVec2(0.5f, 0.5f)}, {ImVec2(90, 22), ImVec2(1, 1)}};
    for (const Case& c : cases) {
        Drawn toolkit, ours;
        ImGuiID toolkit_id = 0, our_id = 0;
        const auto draw = [&](bool own, Drawn& into, ImGuiID& id) {
            ui.frame([&] {
                // The alignment is pushed and popped around the item, so each frame starts with
                // the default style.
                ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, c.align);
                // Both versions start from the same point, so their vertices can be compared
                // directly.
                ImGui::SetCursorScreenPos(ImVec2(50, 60));
                into = record([&] {
                    if (own) {
                        selectable_text("Today", "Today", true, c.size);
                    } else {
                        ImGui::Selectable("Today", true, 0, c.size);
                    }
                });
                id = ImGui::GetItemID();
                ImGui::PopStyleVar();
            });
        };
        draw(false, toolkit, toolkit_id);
        draw(true, ours, our_id);
        const Box want = box_of(toolkit, [&](ImU32 col) { return col == ink; });
        const Box got = box_of(ours, [&](ImU32 col) { return col == ink; });
        ASSERT_LT(want.x0, want.x1);
        // Exact equality: the label must land on the same pixels as the toolkit's own.
        EXPECT_FLOAT_EQ(got.x0, want.x0) << c.size.x;
        EXPECT_FLOAT_EQ(got.y0, want.y0) << c.size.x;
        EXPECT_FLOAT_EQ(got.x1, want.x1) << c.size.x;
        EXPECT_FLOAT_EQ(got.y1, want.y1) << c.size.x;
        EXPECT_EQ(our_id, toolkit_id);
    }
}

// ---- stat tile ---------------------------------------------------------------------------------

TEST(StatTile, AlwaysMeasures168By74) {
    // The tile's size is fixed. Empty texts and 120 wide characters all give 168 by 74.
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const std::string wide(120, 'W');
    struct Case {
        std::string caption, value;
    } cases[] = {{"Tracked", "7h 05m"}, {"", ""}, {wide, wide}};
    for (const Case& c : cases) {
        ImVec2 size;
        Drawn d;
        ui.frame([&] {
            d = record([&] { stat_tile(c.caption, c.value, rgb(163, 112, 255)); });
            size = ImGui::GetItemRectSize();
        });
        EXPECT_FLOAT_EQ(size.x, 168.0f) << c.caption;
        EXPECT_FLOAT_EQ(size.y, 74.0f) << c.caption;
        // The tile's background uses the palette's surface colour.
        EXPECT_TRUE(d.has_colour(theme::to_imgui(kDark.surface)));
    }
}

TEST(StatTile, PaintsTheValueInItsColourBelowTheCaption) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    Drawn d;
    ImVec2 min;
    ui.frame([&] {
        d = record([&] { stat_tile("Filed", "3h 10m", rgb(72, 190, 155)); });
        min = ImGui::GetItemRectMin();
    });
    // The caption is painted in text_faint and the value in the colour passed in. Their top edges
    // are compared.
    const float caption_y = d.min_y_of(theme::to_imgui(kDark.text_faint));
    const float value_y = d.min_y_of(IM_COL32(72, 190, 155, 255));
    ASSERT_LT(caption_y, 1e9f);
    ASSERT_LT(value_y, 1e9f);
    // The caption starts at least 13 points and the value at least 34 points below the tile's top
    // edge.
    EXPECT_GE(caption_y, min.y + 13);
    EXPECT_GE(value_y, min.y + 34);
    EXPECT_LT(caption_y, value_y);
}

// ---- project picker ----------------------------------------------------------------------------

std::vector<db::Project> sample_projects() {
    // Acme has two tasks, Beta has none, and Gamma has two tasks sharing id 30.
    return {
        {1, "Acme", {}, {{10, "Design"}, {11, "Build"}}},
        {2, "Beta", {}, {}},
        {3, "Gamma", {}, {{30, "Research"}, {30, "Duplicate id"}}},
    };
}

// picker_view looks up the project by id, then the task only among that project's tasks. An id
// that is gone, or a task that belongs to another project, gives null. With duplicate task ids,
// the first one wins.
TEST(PickerView, FindsThePickAndForgetsWhatIsGone) {
    const auto projects = sample_projects();
    struct Case {
        std::optional<int64_t> project, task;
        const char* want_project;  // null: none
        const char* want_task;
    } cases[] = {
        {std::nullopt, std::nullopt, nullptr, nullptr},
        {1, std::nullopt, "Acme", nullptr},
        {1, 11, "Acme", "Build"},
        {1, 30, "Acme", nullptr},       // a task of another project
        {99, 10, nullptr, nullptr},     // the project was deleted
        {1, 12, "Acme", nullptr},       // the task was deleted
        {3, 30, "Gamma", "Research"},   // the first task with that id
        {std::nullopt, 10, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The picked ids are passed as they stand, with no check in advance.
        const PickerView v = picker_view(projects, c.project, c.task);
        const std::string label = std::to_string(c.project.value_or(-1)) + "/" + std::to_string(c.task.value_or(-1));
        if (c.want_project) {
            ASSERT_NE(v.project, nullptr) << label;
            EXPECT_EQ(v.project->name, c.want_project) << label;
        } else {
            EXPECT_EQ(v.project, nullptr) << label;
        }
        if (c.want_task) {
            ASSERT_NE(v.task, nullptr) << label;
            EXPECT_EQ(v.task->name, c.want_task) << label;
        } else {
            EXPECT_EQ(v.task, nullptr) << label;
        }
    }
}

// Picking a project always clears the task, even when the same project is picked again or the
// project is cleared.
TEST(PickProject, AlwaysClearsTheTask) {
    std::optional<int64_t> project = 1;
    std::optional<int64_t> task = 11;
    pick_project(project, task, 1);  // the same project again
    EXPECT_EQ(project, 1);
    EXPECT_FALSE(task.has_value());

    task = 10;
    pick_project(project, task, 2);
    EXPECT_EQ(project, 2);
    EXPECT_FALSE(task.has_value());

    task = 10;
    pick_project(project, task, std::nullopt);
    EXPECT_FALSE(project.has_value());
    EXPECT_FALSE(task.has_value());
}

// picked_filing keeps an id only if it still exists and belongs where it should. A missing project
// drops the task too, and an empty project list drops both.
TEST(PickedFiling, NeverWritesADanglingId) {
    const auto projects = sample_projects();
    struct Case {
        std::optional<int64_t> project, task, want_project, want_task;
    } cases[] = {
        {1, 11, 1, 11},
        {1, std::nullopt, 1, std::nullopt},
        {2, std::nullopt, 2, std::nullopt},
        {99, 10, std::nullopt, std::nullopt},  // project deleted since it was picked
        {1, 12, 1, std::nullopt},              // task deleted since it was picked
        {1, 30, 1, std::nullopt},              // task of another project
        {std::nullopt, 10, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Filing f = picked_filing(projects, c.project, c.task);
        EXPECT_EQ(f.project, c.want_project);
        EXPECT_EQ(f.task, c.want_task);
    }
    const Filing none = picked_filing({}, 1, 10);
    EXPECT_FALSE(none.project.has_value());
    EXPECT_FALSE(none.task.has_value());
}

// Which drop-downs one picker call shows, by the ids of the items it submitted.
struct PickerItems {
    // Set from the last item the picker submitted, so a shown task drop-down implies the project
    // drop-down.
    bool project_combo = false;
    bool task_combo = false;
};

PickerItems show_picker(test::HeadlessUi& ui, std::optional<int64_t>& project, std::optional<int64_t>& task,
                        const std::vector<db::Project>& projects, const char* stem) {
    PickerItems items;
    ui.frame([&] {
        // Ids are computed in the same frame and under the same id stack as the picker, from its
        // "##proj-" and "##task-" names plus the stem.
        const ImGuiID project_id = ImGui::GetID((std::string("##proj-") + stem).c_str());
        const ImGuiID task_id = ImGui::GetID((std::string("##task-") + stem).c_str());
        // The dummy makes the last item before the picker something else, so a picker that submits
        // nothing cannot look like either drop-down.
        ImGui::Dummy(ImVec2(1, 1));
        project_picker(project, task, projects, stem);
        const ImGuiID last = ImGui::GetItemID();
        items.task_combo = last == task_id;
        // The task drop-down comes after the project drop-down, so when the task drop-down is the
        // last item, the project drop-down was shown as well.
        items.project_combo = last == project_id || items.task_combo;
    });
    return items;
}

// The task drop-down appears only for a project that still exists and has tasks. A task id from
// another project does not hide it.
TEST(ProjectPicker, ShowsTheTaskDropDownOnlyForAPickedProjectWithTasks) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const auto projects = sample_projects();
    struct Case {
        std::optional<int64_t> project, task;
        bool task_combo;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {1, std::nullopt, true},
        {1, 30, true},
        {2, std::nullopt, false},  // no tasks
        {99, 10, false},           // deleted
    };
    for (const char* stem : {"bar", "manual"}) {
        for (const Case& c : cases) {
            std::optional<int64_t> project = c.project;
            std::optional<int64_t> task = c.task;
            const PickerItems items = show_picker(ui, project, task, projects, stem);
            EXPECT_TRUE(items.project_combo) << stem;
            EXPECT_EQ(items.task_combo, c.task_combo) << stem << " project " << c.project.value_or(-1);
            // Showing the picker changes nothing by itself.
            EXPECT_EQ(project, c.project);
            EXPECT_EQ(task, c.task);
        }
    }
}

// Clicks at a point: pointer there, button down for a frame, then up for a frame.
void click(test::HeadlessUi& ui, ImVec2 at, const std::function<void()>& body) {
    // Three frames: the pointer arrives, the button goes down, then up.
    ui.mouse(at, false);
    ui.frame(body);
    ui.mouse(at, true);
    ui.frame(body);
    ui.mouse(at, false);
    ui.frame(body);
}

ImVec2 centre_of(const ImRect& r) { return ImVec2((r.Min.x + r.Max.x) / 2, (r.Min.y + r.Max.y) / 2); }

// The centre of entry `index` of the open drop-down list.
ImVec2 entry_centre(int index) {
    // The open list is found by the toolkit's name for a first-level combo popup. With no list
    // open, the point returned lies far away, so a click there hits nothing.
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    if (list == nullptr || !list->Active) return ImVec2(-1000, -1000);
    // Each entry takes a font height plus vertical item spacing. The point is 20 points in and
    // half a font height down into entry index.
    const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    return ImVec2(list->DC.CursorStartPos.x + 20,
                  list->DC.CursorStartPos.y + static_cast<float>(index) * line + ImGui::GetFontSize() / 2);
}

// The closed drop-downs show the picked project and task names whole, "##" and "###" included.
TEST(ProjectPicker, FacesShowPickedNamesWhole) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    // Names with "##" and "###" in different places, including two projects that differ only after
    // "##".
    const std::vector<db::Project> projects = {
        {1, "Beta ## Internal", {}, {{10, "Design ## draft"}, {11, "Design ## final"}}},
        {2, "Beta ## External", {}, {}},
        {3, "Gamma ### x", {}, {{30, "Review ###"}}},
    };
    struct Case {
        int64_t project;
        std::optional<int64_t> task;
        const char* project_name;
        const char* task_name;  // null: no task drop-down
    } cases[] = {
        {1, 10, "Beta ## Internal", "Design ## draft"},
        {1, 11, "Beta ## Internal", "Design ## final"},
        {2, std::nullopt, "Beta ## External", nullptr},
        {3, 30, "Gamma ### x", "Review ###"},
    };
    const ImU32 ink = theme::to_imgui(kDark.text);
    for (const Case& c : cases) {
        std::optional<int64_t> project = c.project;
        std::optional<int64_t> task = c.task;
        Drawn d;
        ImVec2 start;
        ui.frame([&] {
            start = ImGui::GetCursorScreenPos();
            d = record([&] { project_picker(project, task, projects, "bar"); });
        });
        // The arrow box is one frame height wide, so a face's text must lie left of it.
        const float arrow = ImGui::GetFrameHeight();
        // Each face's text is what lies left of its arrow, in the text colour.
        const auto face_width = [&](float left, float width) {
            // Only ink-coloured vertices between the combo's left edge and its arrow count, giving
            // that face's text width.
            Box text;
            for (const ImDrawVert& v : d.vertices)
                if (v.col == ink && v.pos.x >= left && v.pos.x < left + width - arrow) text.add(v.pos);
            return text.x1 - text.x0;
        };
        // The project drop-down is 190 points wide. The task drop-down starts after it and one
        // item spacing, and is 170 wide.
        EXPECT_NEAR(face_width(start.x, 190), theme::text_width(c.project_name, 13), 3.0f) << c.project_name;
        if (c.task_name != nullptr) {
            const float task_left = start.x + 190 + ImGui::GetStyle().ItemSpacing.x;
            EXPECT_NEAR(face_width(task_left, 170), theme::text_width(c.task_name, 13), 3.0f) << c.task_name;
        }
    }
}

TEST(ProjectPicker, ChoosingEntriesWritesThePickInThatFrame) {
    test::HeadlessUi ui{ImVec2(1240, 860)};
    const auto projects = sample_projects();
    std::optional<int64_t> project = 1;
    std::optional<int64_t> task = 10;
    ImRect project_combo;
    ImRect task_combo;
    bool task_shown = false;
    auto body = [&] {
        const ImGuiID task_id = ImGui::GetID("##task-bar");
        project_picker(project, task, projects, "bar");
        task_shown = ImGui::GetItemID() == task_id;
        // The task combo is the last item, so its rectangle is read from the toolkit's last-item
        // data.
        if (task_shown) task_combo = GImGui->LastItemData.Rect;
    };
    // The project drop-down is the first item, 190 points wide.
    ui.mouse(ImVec2(-100, -100), false);
    // The first frame, with the pointer away, records both rectangles. The project combo's is
    // rebuilt from the start point, because it is not the last item.
    ui.frame([&] {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        body();
        project_combo = ImRect(start, ImVec2(start.x + 190, start.y + ImGui::GetFrameHeight()));
    });
    ASSERT_TRUE(task_shown);
    EXPECT_FLOAT_EQ(task_combo.GetWidth(), 170.0f);
    EXPECT_GE(task_combo.Min.x, project_combo.Max.x);
    // A settled frame, the drop-down opened, the list drawn, then its entry clicked.
    const auto choose = [&](const ImRect& combo, int entry) {
        // A settled frame, a click that opens the list, a frame that lays the list out, then a
        // click on the entry at the position read from the open list.
        ui.frame(body);
        click(ui, centre_of(combo), body);
        ui.frame(body);
        click(ui, entry_centre(entry), body);
    };

    // Open the task list and choose "Build" (entry 2 after "No task" and "Design").
    choose(task_combo, 2);
    // The pick is written in the frame of the click, not in a later frame.
    EXPECT_EQ(project, 1);
    EXPECT_EQ(task, 11);

    // Choose "No task".
    choose(task_combo, 0);
    EXPECT_EQ(project, 1);
    EXPECT_FALSE(task.has_value());

    // Open the project list and choose "Beta" (entry 2 after "No project" and "Acme"): the task
    // is cleared and Beta has no tasks, so its drop-down goes away in the same frame.
    task = 11;
    // task was set to 11 just above, so that the clearing done by the project pick can be seen.
    choose(project_combo, 2);
    EXPECT_EQ(project, 2);
    EXPECT_FALSE(task.has_value());
    // Beta has no tasks, so the task drop-down is already gone in the frame the project was
    // picked.
    EXPECT_FALSE(task_shown);

    // Choose "No project".
    choose(project_combo, 0);
    EXPECT_FALSE(project.has_value());
    EXPECT_FALSE(task.has_value());
}

}  // namespace
}  // namespace qm
