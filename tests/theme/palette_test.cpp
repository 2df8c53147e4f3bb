/*
 * Checks the theme's colour arithmetic and the palettes built from it against worked numbers. The
 * checks cover mixing, luminance, premultiplied alpha, hex text, project colours and the
 * conversion into the toolkit's style. Each test builds palettes with build_palette and compares
 * them field by field with the kWorked table. Tests that change the shared current palette through
 * set_palette or apply_theme hold a PaletteGuard, so later tests start from the built dark
 * palette. The last two tests check the palette a fresh process starts with, and that concurrent
 * readers only ever copy whole palettes.
 */
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qm::theme {

// gtest looks up PrintTo in the type's namespace. A failed comparison of two Rgba values therefore
// prints four numbers; the int casts keep byte channels from printing as characters.
void PrintTo(const Rgba& c, std::ostream* os) {
    *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

namespace {

constexpr Rgba kWhite = rgb(255, 255, 255);
constexpr Rgba kBlack = rgb(0, 0, 0);

// Restores the built-in dark Palette so one test's palette does not leak into the next.
struct PaletteGuard {
    // Declared first in a test, its destructor runs after the test's last set_palette, even when
    // an ASSERT ends the test early.
    ~PaletteGuard() { set_palette(build_palette(ThemeMode::Dark, kDefaultAccent, kDarkBg, kDarkText, true)); }
};

// A pointer to a Palette member lets one table drive the check of every colour field. The field
// text names the field in a failure message.
struct NamedColour {
    const char* field;
    Rgba Palette::*member;
    Rgba dark;
    Rgba light;
};

// The worked values for the default accent.
const NamedColour kWorked[] = {
    {"bg", &Palette::bg, rgb(12, 14, 18), rgb(255, 255, 255)},
    {"surface", &Palette::surface, rgb(24, 26, 30), rgb(247, 247, 247)},
    {"control", &Palette::control, rgb(37, 40, 44), rgb(237, 238, 238)},
    {"line", &Palette::line, rgb(56, 59, 63), rgb(217, 218, 219)},
    {"text", &Palette::text, rgb(233, 237, 243), rgb(20, 23, 29)},
    {"text_muted", &Palette::text_muted, rgb(149, 152, 158), rgb(109, 111, 115)},
    {"text_faint", &Palette::text_faint, rgb(100, 103, 108), rgb(161, 162, 165)},
    {"accent", &Palette::accent, rgb(163, 112, 255), rgb(163, 112, 255)},
    {"warning", &Palette::warning, rgb(214, 160, 74), rgb(176, 118, 20)},
    {"tone_mid", &Palette::tone_mid, rgb(32, 34, 38), rgb(224, 225, 226)},
    {"tone_soft", &Palette::tone_soft, rgb(22, 24, 28), rgb(243, 243, 244)},
    {"tone_strong", &Palette::tone_strong, rgb(74, 76, 81), rgb(185, 185, 187)},
};

// The dark flag picks both the expected p.dark and which column of kWorked each field must equal.
void expect_worked(const Palette& p, bool dark) {
    EXPECT_EQ(p.dark, dark);
    for (const NamedColour& c : kWorked) {
        EXPECT_EQ(p.*c.member, dark ? c.dark : c.light) << c.field;
    }
}

TEST(Mix, RoundsHalvesAwayFromZeroClampsAndIsOpaque) {
    struct Case {
        Rgba x, y;
        float t;
        Rgba want;
    } cases[] = {
        {kBlack, rgb(1, 3, 5), 0.5f, rgb(1, 2, 3)},            // 0.5, 1.5, 2.5 all round up
        {rgb(1, 3, 5), kBlack, 0.5f, rgb(1, 2, 3)},            // 0.5, 1.5, 2.5 from above
        {rgb(12, 14, 18), rgb(233, 237, 243), 0.055f, rgb(24, 26, 30)},
        {rgb(37, 40, 44), rgb(163, 112, 255), 0.05f, rgb(43, 44, 55)},
        {rgb(10, 20, 30), rgb(200, 100, 0), 0.0f, rgb(10, 20, 30)},
        {rgb(10, 20, 30), rgb(200, 100, 0), 1.0f, rgb(200, 100, 0)},
        {rgb(100, 100, 100), kWhite, 2.0f, kWhite},            // beyond y clamps at 255
        {rgb(100, 100, 100), kBlack, 2.0f, kBlack},            // and at 0
        {Rgba{60, 60, 60, 60}, Rgba{0, 0, 0, 0}, 0.0f, rgb(60, 60, 60)},  // alpha is always 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mix(c.x, c.y, c.t), c.want) << "t=" << c.t;
    }
}

// White gives 1 and red alone gives 0.2126, so the weights sum to one. A grey's luminance is then
// its level over 255: 128 gives 0.502 and 127 gives 0.498, straddling the 0.5 split used further
// down.
TEST(Luminance, WeighsChannelsAndDividesBy255) {
    EXPECT_FLOAT_EQ(luminance(kWhite), 1.0f);
    EXPECT_FLOAT_EQ(luminance(kBlack), 0.0f);
    EXPECT_NEAR(luminance(kDefaultAccent), 0.5222f, 1e-4);
    EXPECT_NEAR(luminance(rgb(255, 0, 0)), 0.2126f, 1e-6);
    EXPECT_GT(luminance(rgb(128, 128, 128)), 0.5f);
    EXPECT_LT(luminance(rgb(127, 127, 127)), 0.5f);
}

// Dark and Light from the built-in colours must equal derive_palette on the matching built-in
// background and text pair. Light still comes out light when handed the dark colours.
TEST(BuildPalette, DarkAndLightGiveTheWorkedValues) {
    expect_worked(build_palette(ThemeMode::Dark, kDefaultAccent, kDarkBg, kDarkText, true), true);
    expect_worked(build_palette(ThemeMode::Light, kDefaultAccent, kDarkBg, kDarkText, true), false);
    expect_worked(derive_palette(kDarkBg, kDarkText, kDefaultAccent), true);
    expect_worked(derive_palette(kLightBg, kLightText, kDefaultAccent), false);
}

// System looks only at the last argument. Light colours with the flag set still give the dark
// values, and dark colours with it clear give the light ones.
TEST(BuildPalette, SystemFollowsTheDesktopFlag) {
    expect_worked(build_palette(ThemeMode::System, kDefaultAccent, kLightBg, kLightText, true), true);
    expect_worked(build_palette(ThemeMode::System, kDefaultAccent, kDarkBg, kDarkText, false), false);
}

TEST(BuildPalette, DarkAndLightIgnoreTheCustomColours) {
    const Rgba odd_bg = rgb(200, 10, 10);
    const Rgba odd_text = rgb(10, 200, 10);
    expect_worked(build_palette(ThemeMode::Dark, kDefaultAccent, odd_bg, odd_text, false), true);
    expect_worked(build_palette(ThemeMode::Light, kDefaultAccent, odd_bg, odd_text, true), false);
}

// The white background is light, yet the text is the passed built-in text colour, not a derived
// one. Warning takes its light value.
TEST(BuildPalette, CustomUsesItsOwnColours) {
    // With the built-in dark colours standing in for unset settings, Custom is the Dark Palette.
    expect_worked(build_palette(ThemeMode::Custom, kDefaultAccent, kDarkBg, kDarkText, false), true);

    // A white custom background with the built-in text colour is light and keeps that text.
    const Palette white = build_palette(ThemeMode::Custom, kDefaultAccent, kWhite, kDarkText, true);
    EXPECT_FALSE(white.dark);
    EXPECT_EQ(white.text, kDarkText);
    EXPECT_EQ(white.bg, kWhite);
    EXPECT_EQ(white.warning, rgb(176, 118, 20));
}

// A mid grey, luminance just above 0.5, is light whatever text colour comes with it. Light mode
// uses the light warning colour.
TEST(BuildPalette, MidGreyBackgroundIsLightWithTheLightFractions) {
    const Rgba grey = rgb(128, 128, 128);
    for (const Rgba text : {kWhite, kBlack, rgb(233, 237, 243)}) {
        const Palette p = build_palette(ThemeMode::Custom, kDefaultAccent, grey, text, true);
        EXPECT_FALSE(p.dark);
        EXPECT_EQ(p.warning, rgb(176, 118, 20));
    }
    // Light fractions: surface 0.035, control 0.075, line 0.16, tone_mid 0.13, tone_soft 0.05,
    // tone_strong 0.30 toward white from 128 (127 apart).
    const Palette p = build_palette(ThemeMode::Custom, kDefaultAccent, grey, kWhite, true);
    // Each expected value rounds the worked sum to the nearest integer, e.g. 132.445 gives 132.
    EXPECT_EQ(p.surface, rgb(132, 132, 132));      // 128 + 4.445
    EXPECT_EQ(p.control, rgb(138, 138, 138));      // 128 + 9.525
    EXPECT_EQ(p.line, rgb(148, 148, 148));         // 128 + 20.32
    EXPECT_EQ(p.tone_mid, rgb(145, 145, 145));     // 128 + 16.51
    EXPECT_EQ(p.tone_soft, rgb(134, 134, 134));    // 128 + 6.35
    EXPECT_EQ(p.tone_strong, rgb(166, 166, 166));  // 128 + 38.1
    // text_muted moves from the text toward the background by 0.38 of the 127 between them, and
    // text_faint by 0.60.
    EXPECT_EQ(p.text_muted, rgb(207, 207, 207));   // 255 - 48.26
    EXPECT_EQ(p.text_faint, rgb(179, 179, 179));   // 255 - 76.2

    // Grey 127, luminance 0.498, is on the dark side of the split.
    EXPECT_TRUE(build_palette(ThemeMode::Custom, kDefaultAccent, rgb(127, 127, 127), kWhite, true).dark);
}

// Even extreme background and text pairs leave the accent exactly as given.
TEST(BuildPalette, AccentIsTakenUnchangedInEveryMode) {
    const Rgba accent = rgb(1, 2, 3);
    for (const ThemeMode mode : {ThemeMode::System, ThemeMode::Dark, ThemeMode::Light, ThemeMode::Custom}) {
        EXPECT_EQ(build_palette(mode, accent, kWhite, kBlack, true).accent, accent);
    }
}

TEST(ThemeModeText, NamesEachModeAsStored) {
    EXPECT_STREQ(theme_mode_text(ThemeMode::System), "system");
    EXPECT_STREQ(theme_mode_text(ThemeMode::Dark), "dark");
    EXPECT_STREQ(theme_mode_text(ThemeMode::Light), "light");
    EXPECT_STREQ(theme_mode_text(ThemeMode::Custom), "custom");
}

// Dark text is chosen only when luminance is strictly above 0.6. The default accent at 0.522 keeps
// light text.
TEST(TextOnAccent, DarkTextOnlyAboveSixTenths) {
    EXPECT_EQ(text_on_accent(kDefaultAccent), rgb(245, 247, 250));
    EXPECT_EQ(text_on_accent(kWhite), rgb(16, 18, 22));
    // Grey 153 has luminance exactly 0.6, which still carries light text.
    ASSERT_EQ(luminance(rgb(153, 153, 153)), 0.6f);
    EXPECT_EQ(text_on_accent(rgb(153, 153, 153)), rgb(245, 247, 250));
    EXPECT_EQ(text_on_accent(rgb(154, 154, 154)), rgb(16, 18, 22));
}

// Each channel is scaled by a / 255 and rounded halves up. Example, the default accent at 46: 163
// * 46 / 255 = 29.4 gives 29, 112 * 46 / 255 = 20.2 gives 20, and 255 gives 46. Alpha 255 keeps
// the colour and alpha 0 gives all zeros.
TEST(WithAlpha, PremultipliesAndKeepsTheEnds) {
    struct Case {
        Rgba c;
        uint8_t a;
        Rgba want;
    } cases[] = {
        {kWhite, 60, Rgba{60, 60, 60, 60}},
        {kDefaultAccent, 46, Rgba{29, 20, 46, 46}},
        {kDefaultAccent, 58, Rgba{37, 25, 58, 58}},
        {rgb(1, 255, 128), 128, Rgba{1, 128, 64, 128}},  // 0.502, 128.0, 64.25: halves round up
        {kDefaultAccent, 255, kDefaultAccent},
        {kDefaultAccent, 0, Rgba{0, 0, 0, 0}},
        {kWhite, 0, Rgba{0, 0, 0, 0}},
        {kBlack, 0, Rgba{0, 0, 0, 0}},
        {kBlack, 90, Rgba{0, 0, 0, 90}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_alpha(c.c, c.a), c.want) << "alpha " << int(c.a);
    }
}

// tint_fill reads the current palette: alpha 46 on dark, 58 on light.
TEST(TintFill, FollowsTheCurrentPalette) {
    PaletteGuard guard;
    set_palette(build_palette(ThemeMode::Dark, kDefaultAccent, kDarkBg, kDarkText, true));
    EXPECT_EQ(tint_fill(kDefaultAccent), with_alpha(kDefaultAccent, 46));
    set_palette(build_palette(ThemeMode::Light, kDefaultAccent, kDarkBg, kDarkText, true));
    EXPECT_EQ(tint_fill(kDefaultAccent), with_alpha(kDefaultAccent, 58));
}

// Index k here must pair with index k of kProjectLight. The project colour tests look names up by
// position in both tables.
const Rgba kProjectDark[8] = {
    rgb(72, 190, 155), rgb(94, 130, 214), rgb(206, 148, 74), rgb(150, 112, 200),
    rgb(208, 100, 122), rgb(76, 162, 190), rgb(168, 178, 96), rgb(200, 120, 92),
};
const Rgba kProjectLight[8] = {
    rgb(56, 148, 121), rgb(73, 101, 167), rgb(161, 115, 58), rgb(117, 87, 156),
    rgb(162, 78, 95), rgb(59, 126, 148), rgb(131, 139, 75), rgb(156, 94, 72),
};

// "abc" lands on index 3 and the empty name on index 5. The last check builds the name at run
// time, so the result depends only on the characters.
TEST(ProjectColour, KnownNames) {
    EXPECT_EQ(project_colour("abc", true), rgb(150, 112, 200));
    EXPECT_EQ(project_colour("abc", false), rgb(117, 87, 156));
    EXPECT_EQ(project_colour("", true), kProjectDark[5]);
    EXPECT_EQ(project_colour("", false), kProjectLight[5]);
    EXPECT_EQ(project_colour("abc", true), project_colour(std::string("ab") + "c", true));
}

// Two hundred names must reach all eight slots. ASSERT_GE stops a name whose dark colour is in no
// slot before index -1 reaches kProjectLight.
TEST(ProjectColour, EveryIndexHasItsLightForm) {
    // Names hash all over the eight slots; each dark colour must come with its own light form.
    bool seen[8] = {};
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Client " + std::to_string(i);
        const Rgba dark = project_colour(name, true);
        const Rgba light = project_colour(name, false);
        int index = -1;
        for (int k = 0; k < 8; ++k) {
            if (kProjectDark[k] == dark) index = k;
        }
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(light, kProjectLight[index]) << name;
        seen[index] = true;
    }
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(seen[k]) << "index " << k;
}

TEST(ProjectColour, HashesTheUtf8Bytes) {
    // Indices worked out by hand from FNV-1a over the UTF-8 bytes; the Latin-1 bytes of the
    // same names would give indices 4 and 5.
    EXPECT_EQ(project_colour("Caf\xC3\xA9", true), kProjectDark[1]);
    EXPECT_EQ(project_colour("Z\xC3\xBCrich", true), kProjectDark[0]);
    EXPECT_EQ(project_colour("Acme Corp", true), kProjectDark[5]);
}

// Without the flag argument, project_colour picks the column from the current palette's dark flag.
TEST(ProjectColour, CurrentPaletteChoosesTheColumn) {
    PaletteGuard guard;
    set_palette(build_palette(ThemeMode::Light, kDefaultAccent, kDarkBg, kDarkText, true));
    EXPECT_EQ(project_colour("abc"), rgb(117, 87, 156));
    set_palette(build_palette(ThemeMode::Dark, kDefaultAccent, kDarkBg, kDarkText, true));
    EXPECT_EQ(project_colour("abc"), rgb(150, 112, 200));
}

// From the cases: white space is trimmed, including Unicode spaces. Then any number of leading
// number signs are dropped, and exactly six bytes must remain as three pairs. Each pair is two hex
// digits or a plus sign and one digit, as in the crypto hex_pair test. Anything else gives the
// fallback, e.g. "#abc" is too short.
TEST(ParseHexColour, ReadsSettingsTexts) {
    const Rgba fallback = rgb(1, 2, 3);
    const Rgba want = rgb(161, 178, 195);
    struct Case {
        const char* text;
        Rgba expected;
    } cases[] = {
        {" #A1b2C3 ", want},
        {"#a1b2c3", want},
        {"##a1b2c3", want},
        {"####a1b2c3", want},
        {"a1b2c3", want},
        {"\t\n#a1b2c3\r\n", want},
        {"\xC2\xA0#a1b2c3\xE2\x80\x83", want},  // no-break space and em space are white space
        {"#000000", rgb(0, 0, 0)},
        {"#FFFFFF", rgb(255, 255, 255)},
        {"#+a+b+c", rgb(10, 11, 12)},           // a plus sign and one digit read as that digit
        {"#abc", fallback},
        {"#a1b2c3d4", fallback},
        {"# a1b2c3", fallback},
        {"#g1b2c3", fallback},
        {"a1#2c3", fallback},                   // a number sign inside is not removed
        {"#a1b2c3#", fallback},
        {"#a+b2c3", fallback},
        {"#-1b2c3", fallback},
        {"#++b2c3", fallback},
        {"#\xC3\xA9" "b2c3", fallback},          // six bytes, not all ASCII
        {"", fallback},
        {"#", fallback},
        {"   ", fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_hex_colour(c.text, fallback), c.expected) << "text: [" << c.text << "]";
    }
}

// The output is a number sign and six lower-case digits. parse_hex_colour must read it back to the
// same colour, checked with a fallback none of the inputs equal.
TEST(HexColourText, WritesLowerCaseAndReadsBack) {
    EXPECT_EQ(hex_colour_text(rgb(161, 178, 195)), "#a1b2c3");
    EXPECT_EQ(hex_colour_text(rgb(0, 10, 255)), "#000aff");
    for (const Rgba c : {kDefaultAccent, kDarkBg, kLightText, rgb(0, 0, 0)}) {
        EXPECT_EQ(parse_hex_colour(hex_colour_text(c), rgb(9, 9, 9)), c);
    }
}

// to_imgui undoes the premultiplying, each channel * 255 / alpha, and leaves zero alpha as zeros.
// Example: {128, 0, 64, 128} gives 255, 0 and 64 * 255 / 128 = 127.5, rounded to 128.
TEST(ToImgui, UnpremultipliesForTheToolkit) {
    EXPECT_EQ(to_imgui(rgb(12, 14, 18)), IM_COL32(12, 14, 18, 255));
    EXPECT_EQ(to_imgui(Rgba{0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
    EXPECT_EQ(to_imgui(Rgba{60, 60, 60, 60}), IM_COL32(255, 255, 255, 60));
    EXPECT_EQ(to_imgui(Rgba{0, 0, 0, 34}), IM_COL32(0, 0, 0, 34));
    EXPECT_EQ(to_imgui(Rgba{128, 0, 64, 128}), IM_COL32(255, 0, 128, 128));

    // A translucent accent comes back close to the accent itself (premultiplying loses a little).
    const ImU32 tint = to_imgui(with_alpha(kDefaultAccent, 46));
    const ImVec4 v = ImGui::ColorConvertU32ToFloat4(tint);
    EXPECT_NEAR(v.x * 255, 163, 3);
    EXPECT_NEAR(v.y * 255, 112, 3);
    EXPECT_NEAR(v.z * 255, 255, 3);
    EXPECT_NEAR(v.w * 255, 46, 0.01);

    const ImVec4 f = to_imvec4(Rgba{60, 60, 60, 60});
    EXPECT_FLOAT_EQ(f.x, 1.0f);
    EXPECT_FLOAT_EQ(f.y, 1.0f);
    EXPECT_FLOAT_EQ(f.z, 1.0f);
    EXPECT_FLOAT_EQ(f.w, 60.0f / 255.0f);
}

// The wanted colour goes through to_imvec4 too, so translucent expectations are compared after the
// same unpremultiplying the style received.
void expect_colour(const ImVec4& got, Rgba want, const char* what) {
    const ImVec4 w = to_imvec4(want);
    EXPECT_FLOAT_EQ(got.x, w.x) << what;
    EXPECT_FLOAT_EQ(got.y, w.y) << what;
    EXPECT_FLOAT_EQ(got.z, w.z) << what;
    EXPECT_FLOAT_EQ(got.w, w.w) << what;
}

TEST(ThemeStyle, CarriesThePaletteIntoTheToolkitStyle) {
    for (const bool dark : {true, false}) {
        const Palette p = build_palette(dark ? ThemeMode::Dark : ThemeMode::Light, kDefaultAccent, kDarkBg,
                                        kDarkText, true);
        const ImGuiStyle s = theme_style(p);
        const ImVec4* c = s.Colors;
        expect_colour(c[ImGuiCol_Text], p.text, "text");
        expect_colour(c[ImGuiCol_Button], p.control, "button at rest");
        expect_colour(c[ImGuiCol_ButtonHovered], p.line, "button hovered");
        expect_colour(c[ImGuiCol_ButtonActive], p.accent, "button pressed");
        expect_colour(c[ImGuiCol_FrameBgHovered], p.line, "frame hovered");
        expect_colour(c[ImGuiCol_FrameBgActive], p.accent, "frame pressed");
        // This is text_on_accent of the default accent, the same light text as the accent's own
        // check above.
        expect_colour(c[ImGuiCol_SliderGrabActive], rgb(245, 247, 250), "dragged grip on the default accent");
        expect_colour(c[ImGuiCol_Border], p.line, "outline");
        expect_colour(c[ImGuiCol_Separator], p.line, "separator");
        expect_colour(c[ImGuiCol_FrameBg], p.bg, "text field");
        expect_colour(c[ImGuiCol_WindowBg], p.bg, "panel");
        expect_colour(c[ImGuiCol_PopupBg], p.surface, "popup");
        expect_colour(c[ImGuiCol_TextSelectedBg], with_alpha(p.accent, 60), "selected text");
        expect_colour(c[ImGuiCol_Header], with_alpha(p.accent, 60), "selected item");
        EXPECT_FLOAT_EQ(c[ImGuiCol_TextSelectedBg].w, 60.0f / 255.0f);
        EXPECT_FLOAT_EQ(s.FrameRounding, 5.0f);
        EXPECT_FLOAT_EQ(s.FrameBorderSize, 1.0f);
        EXPECT_FLOAT_EQ(s.ItemSpacing.x, 9.0f);
        EXPECT_FLOAT_EQ(s.ItemSpacing.y, 8.0f);
        EXPECT_FLOAT_EQ(s.FramePadding.x, 12.0f);
        EXPECT_FLOAT_EQ(s.FramePadding.y, 7.0f);

        // Everything the Palette does not set comes from the matching built-in base.
        ImGuiStyle base;
        if (dark) {
            ImGui::StyleColorsDark(&base);
        } else {
            ImGui::StyleColorsLight(&base);
        }
        for (const ImGuiCol col : {ImGuiCol_TitleBg, ImGuiCol_ScrollbarGrab, ImGuiCol_Tab, ImGuiCol_PlotLines}) {
            EXPECT_FLOAT_EQ(c[col].x, base.Colors[col].x) << "colour " << col << (dark ? " dark" : " light");
            EXPECT_FLOAT_EQ(c[col].y, base.Colors[col].y) << "colour " << col;
            EXPECT_FLOAT_EQ(c[col].z, base.Colors[col].z) << "colour " << col;
        }
        EXPECT_FLOAT_EQ(s.WindowRounding, base.WindowRounding);
        EXPECT_FLOAT_EQ(s.ScrollbarSize, base.ScrollbarSize);
    }
}

// The dragged grip's colour follows text_on_accent in both modes. Pressed frames and entries take
// the accent unchanged.
TEST(ThemeStyle, PressedForegroundReadsOnTheAccent) {
    // Amber is bright enough for dark text; the default purple carries light text.
    const struct {
        Rgba accent;
        Rgba foreground;
    } cases[] = {{rgb(220, 168, 62), rgb(16, 18, 22)}, {kDefaultAccent, rgb(245, 247, 250)}};
    for (const auto& c : cases) {
        for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
            const ImGuiStyle s = theme_style(build_palette(mode, c.accent, kDarkBg, kDarkText, true));
            expect_colour(s.Colors[ImGuiCol_SliderGrabActive], c.foreground, "dragged grip");
            expect_colour(s.Colors[ImGuiCol_FrameBgActive], c.accent, "pressed frame");
            expect_colour(s.Colors[ImGuiCol_HeaderActive], c.accent, "pressed entry");
        }
    }
}

TEST(ApplyTheme, StoresThePaletteAndSetsTheContextStyle) {
    PaletteGuard guard;
    // CreateContext makes the new context current, which is the one ImGui::GetStyle reads below.
    // EXPECT, not ASSERT, is used throughout, so DestroyContext is always reached.
    ImGuiContext* ctx = ImGui::CreateContext();
    const Palette light = build_palette(ThemeMode::Light, rgb(10, 200, 90), kDarkBg, kDarkText, true);
    apply_theme(ctx, light);
    EXPECT_EQ(palette(), light);
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // The light palette's text red is 20 and the pressed button's green is the accent's 200: both
    // came from the palette, not the toolkit's defaults.
    EXPECT_FLOAT_EQ(text.x * 255, 20.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_ButtonActive].y * 255, 200.0f);

    // Applying again rewrites spacing a caller may have changed in between.
    ImGui::GetStyle().ItemSpacing = ImVec2(1, 1);
    apply_theme(ctx, light);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 9.0f);
    ImGui::DestroyContext(ctx);
}

TEST(PaletteLock, StartsWithTheFixedDarkSet) {
    // A fresh process: earlier tests in this one may have applied other palettes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The starting set is not the built dark palette: surface, control, line, the muted texts and
    // the tones differ from the kWorked dark column.
    const Palette start{
        rgb(12, 14, 18),    rgb(19, 22, 28),   rgb(26, 30, 38),    rgb(38, 44, 55),  rgb(233, 237, 243),
        rgb(139, 150, 168), rgb(92, 102, 118), rgb(163, 112, 255), rgb(214, 160, 74), rgb(28, 33, 41),
        rgb(23, 26, 32),    rgb(58, 66, 80),   true,
    };
    EXPECT_EXIT(std::exit(palette() == start ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Three threads copy the shared palette while this thread alternates writing a and b. A copy equal
// to neither counts as torn, and the test requires none.
TEST(PaletteLock, ReadersNeverSeeAHalfWrittenPalette) {
    PaletteGuard guard;
    const Palette a = build_palette(ThemeMode::Dark, kDefaultAccent, kDarkBg, kDarkText, true);
    const Palette b = build_palette(ThemeMode::Light, rgb(1, 2, 3), kDarkBg, kDarkText, true);
    set_palette(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const Palette p = palette();
                if (!(p == a) && !(p == b)) torn.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // Keep writing until the readers have copied many values while the writes were going on.
    for (int i = 0; reads.load() < 20000; ++i) set_palette(i % 2 == 0 ? b : a);
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    // This shows the readers actually ran. The guard then restores the dark palette for later
    // tests.
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace qm::theme
