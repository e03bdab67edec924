// The splash page as the build embeds it, rendered by a real browser engine:
// structure and texts, the styles the engine computes, where things land at
// the window sizes the page adapts to, and its motion.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "splash_harness.hpp"

namespace {

using nlohmann::json;
using quorvane::testing::HarnessFrame;
using quorvane::testing::HarnessRun;

// The build passes the host in as a macro. It is held as a std::string because expected_body()
// joins it between two literals to form the button's address, and + needs a string object on one
// side.
const std::string kHost = QUORVANE_TEST_SERVICE_HOST;
// Half a pixel is less than the card's one-pixel border, so a position sum that forgets the border
// still fails. Paddings, margins and the corner radius are compared exactly instead.
constexpr double kTolerance = 0.5;  // sub-pixel rounding of the engine

// The id names the frame in the harness and is the key under which frame() finds its results, so
// ids must be unique. Two are also used by name: "window" gets the style probes in frames_for(),
// and "phone" is read directly by the notice test and the reduced-motion test.
struct Viewport {
    const char* id;
    int width;
    int height;
};

// The configured window, both sides of each adjustment's threshold, both
// adjustments at once, and a window narrower than the notice's text.
const std::vector<Viewport> kViewports{
    {"window", 800, 600},          {"at-low-limit", 800, 570},       {"above-low-limit", 800, 571},
    {"at-narrow-limit", 520, 600}, {"above-narrow-limit", 521, 600}, {"narrow-and-low", 500, 560},
    {"phone", 320, 480},
};

// One row asks for one property. An empty pseudo means the element itself, "::before" or "::after"
// its generated box. The first three fields go to the harness; expected stays here and is matched
// to the answer by row position.
struct StyleProbe {
    const char* selector;
    const char* pseudo;
    const char* property;
    const char* expected;  // as the engine serialises the computed value at 800 x 600
};

// Lengths are resolved to pixels, so many rows hold for this window size only: the notice's left
// of 400px is half of 800, and the heading's line height of 40.32px belongs to its 36px font size,
// a ratio of 1.12. Custom properties keep their source text ("#8f00ff"), while ordinary colours
// come back as rgb(). In the notice's border 0.560784 is 143 / 255, the red part of the same
// purple, at half opacity.
const std::vector<StyleProbe> kStyles{
    {":root", "", "--qvn-purple", "#8f00ff"},
    {":root", "", "--qvn-purple-dark", "#7400d1"},
    {":root", "", "--qvn-ink", "#24182b"},
    {":root", "", "--qvn-font", "\"Inter\", system-ui, -apple-system, \"Segoe UI\", sans-serif"},
    {":root", "", "margin-top", "0px"},
    {"body", "", "margin-top", "0px"},
    {"body", "", "box-sizing", "border-box"},
    {"body", "", "overflow", "hidden"},
    {"body", "", "display", "grid"},
    {"body", "", "place-items", "center"},
    {"body", "", "isolation", "isolate"},
    {"body", "", "color", "rgb(36, 24, 43)"},
    {"body", "", "background-image",
     "radial-gradient(circle at 12% 16%, rgba(143, 0, 255, 0.13), rgba(0, 0, 0, 0) 31%), "
     "radial-gradient(circle at 88% 86%, rgba(79, 21, 104, 0.09), rgba(0, 0, 0, 0) 29%), none"},
    {"body", "", "background-color", "rgb(248, 246, 250)"},
    {"body", "", "font-family", "Inter, system-ui, -apple-system, \"Segoe UI\", sans-serif"},
    {"body", "", "font-feature-settings", "\"cv03\", \"cv04\", \"cv11\""},
    {"body", "", "font-synthesis-weight", "none"},
    {"body", "", "text-rendering", "optimizelegibility"},
    {"body", "", "-webkit-font-smoothing", "antialiased"},
    {"body", "", "min-height", "600px"},
    {"body", "::before", "content", "\"\""},
    {"body", "::before", "box-sizing", "border-box"},
    {"body", "::before", "position", "fixed"},
    {"body", "::before", "z-index", "-1"},
    {"body", "::before", "width", "260px"},
    {"body", "::before", "height", "260px"},
    {"body", "::before", "border-radius", "50%"},
    {"body", "::before", "filter", "blur(2px)"},
    {"body", "::before", "pointer-events", "none"},
    {"body", "::before", "top", "-168px"},
    {"body", "::before", "right", "96px"},
    {"body", "::before", "border", "1px solid rgba(143, 0, 255, 0.12)"},
    {"body", "::after", "content", "\"\""},
    {"body", "::after", "position", "fixed"},
    {"body", "::after", "z-index", "-1"},
    {"body", "::after", "width", "260px"},
    {"body", "::after", "height", "260px"},
    {"body", "::after", "border-radius", "50%"},
    {"body", "::after", "filter", "blur(2px)"},
    {"body", "::after", "pointer-events", "none"},
    {"body", "::after", "bottom", "-196px"},
    {"body", "::after", "left", "64px"},
    {"body", "::after", "border", "1px solid rgba(79, 21, 104, 0.1)"},
    {"main", "", "width", "470px"},
    {"main", "", "max-width", "470px"},
    {".card", "", "display", "flex"},
    {".card", "", "flex-direction", "column"},
    {".card", "", "align-items", "center"},
    {".card", "", "text-align", "center"},
    {".card", "", "border", "1px solid rgba(79, 21, 104, 0.09)"},
    {".card", "", "background-color", "rgba(255, 255, 255, 0.82)"},
    {".card", "", "box-shadow",
     "rgba(53, 27, 65, 0.1) 0px 28px 80px 0px, rgba(53, 27, 65, 0.035) 0px 2px 10px 0px"},
    {".card", "", "backdrop-filter", "blur(18px)"},
    {".card", "", "animation-duration", "0.55s"},
    {".card", "", "animation-timing-function", "cubic-bezier(0.2, 0.75, 0.25, 1)"},
    {".card", "", "animation-fill-mode", "both"},
    {".logo", "", "display", "block"},
    {"h1", "", "max-width", "350px"},
    {"h1", "", "font-weight", "750"},
    {"h1", "", "line-height", "40.32px"},
    {"h1", "", "letter-spacing", "-1.62px"},
    // Inline flex as declared; the engine computes "flex" for it as a flex
    // item (and, for the notice, as a fixed box), which lays out the same.
    {".cta", "", "display", "flex"},
    {".cta", "", "justify-content", "center"},
    {".cta", "", "align-items", "center"},
    {".cta", "", "column-gap", "10px"},
    {".cta", "", "min-height", "56px"},
    {".cta", "", "padding", "0px 20px 0px 24px"},
    {".cta", "", "border-radius", "18px"},
    {".cta", "", "color", "rgb(255, 255, 255)"},
    {".cta", "", "background-color", "rgb(143, 0, 255)"},
    {".cta", "", "box-shadow", "rgba(143, 0, 255, 0.22) 0px 12px 28px 0px"},
    {".cta", "", "font-size", "15.04px"},
    {".cta", "", "font-weight", "700"},
    {".cta", "", "line-height", "15.04px"},
    {".cta", "", "text-decoration-line", "none"},
    {".cta svg", "", "width", "18px"},
    {".cta svg", "", "height", "18px"},
    {".vpn-notice", "", "position", "fixed"},
    {".vpn-notice", "", "left", "400px"},
    {".vpn-notice", "", "bottom", "18px"},
    {".vpn-notice", "", "z-index", "1"},
    {".vpn-notice", "", "max-width", "calc(100% - 32px)"},
    {".vpn-notice", "", "margin", "0px"},
    {".vpn-notice", "", "padding", "10px 14px"},
    {".vpn-notice", "", "display", "flex"},
    {".vpn-notice", "", "align-items", "center"},
    {".vpn-notice", "", "column-gap", "8px"},
    {".vpn-notice", "", "border", "2px solid color(srgb 0.560784 0 1 / 0.5)"},
    {".vpn-notice", "", "border-radius", "999px"},
    {".vpn-notice", "", "color", "rgb(36, 24, 43)"},
    {".vpn-notice", "", "background-color", "rgba(255, 255, 255, 0.72)"},
    {".vpn-notice", "", "box-shadow", "rgba(53, 27, 65, 0.06) 0px 8px 30px 0px"},
    {".vpn-notice", "", "backdrop-filter", "blur(14px)"},
    {".vpn-notice", "", "font-size", "12.16px"},
    {".vpn-notice", "", "font-weight", "700"},
    {".vpn-notice", "", "line-height", "15.808px"},
    {".vpn-notice", "", "white-space", "nowrap"},
    {".vpn-notice svg", "", "width", "20px"},
    {".vpn-notice svg", "", "height", "20px"},
    {".vpn-notice svg", "", "flex-grow", "0"},
    {".vpn-notice svg", "", "flex-shrink", "0"},
    {".vpn-notice svg", "", "color", "rgb(143, 0, 255)"},
};

// Like StyleProbe, but the selector carries the state itself, such as ":hover". The answer for a
// row is an object with the computed "value" and the "index" of the rule it came from.
struct StateProbe {
    const char* selector;
    const char* property;
    const char* expected;
};

// The last two numbers of matrix() are the shift in x and y: hovering lifts the button by one
// pixel and moves its arrow two to the right, and pressing puts the button back at rest. The hover
// background rgb(116, 0, 209) is --qvn-purple-dark, #7400d1, in decimal.
const std::vector<StateProbe> kStates{
    {".cta:hover", "transform", "matrix(1, 0, 0, 1, 0, -1)"},
    {".cta:hover", "background-color", "rgb(116, 0, 209)"},
    {".cta:hover", "box-shadow", "rgba(143, 0, 255, 0.26) 0px 15px 34px 0px"},
    {".cta:hover svg", "transform", "matrix(1, 0, 0, 1, 2, 0)"},
    {".cta:active", "transform", "matrix(1, 0, 0, 1, 0, 0)"},
    {".cta:focus-visible", "outline", "rgba(143, 0, 255, 0.23) solid 3px"},
    {".cta:focus-visible", "outline-offset", "4px"},
};

// Turns window sizes into frames of the page at "/", keeping their order. Both runs build their
// page frames here, so an id means the same kind of frame in each report.
std::vector<HarnessFrame> frames_for(const std::vector<Viewport>& viewports) {
    std::vector<HarnessFrame> frames;
    for (const auto& v : viewports) {
        // Style probes are switched on for "window" alone, because the values in kStyles and
        // kStates are those of an 800 x 600 frame. The id is wrapped in a std::string since == on
        // two char pointers would compare addresses, not text.
        frames.push_back({v.id, "/", v.width, v.height, "page", std::string(v.id) == "window"});
    }
    return frames;
}

// The report that all tests but the reduced-motion one share. The browser runs on the first call
// and the result stays in a function-local static, so later tests in the same process only read
// it, and whichever test comes first pays for the run.
const json& normal_run() {
    static const json report = [] {
        HarnessRun run;
        run.frames = frames_for(kViewports);
        // 262 x 62 is twice the logo's own 131 x 31. These three frames are not windows of the
        // page layout, so they are added here and not to kViewports, whose entries the layout
        // tests loop over.
        run.frames.push_back({"logo", "/icon.svg", 262, 62, "svg", false});
        run.frames.push_back({"favicon", "/favicon_logo.ico", 200, 100, "document", false});
        run.frames.push_back({"without-suffix", "/index", 200, 100, "document", false});
        // The probes are sent in table order, and the style test pairs answer i with row i.
        // Anything that filters or reorders this loop must do the same on the reading side.
        for (const auto& s : kStyles) {
            run.style_probes.push_back(
                {{"selector", s.selector}, {"pseudo", s.pseudo}, {"property", s.property}});
        }
        // Same pairing by position for the state table, read back in PointerPressAndFocusStates.
        for (const auto& s : kStates) {
            run.state_probes.push_back({{"selector", s.selector}, {"property", s.property}});
        }
        run.screenshot_name = "splash-page.png";
        auto result = quorvane::testing::run_splash_harness(run);
        // An error is folded into the report as {"failure": text}, so callers handle a single
        // type. Being static, a failed run is kept too: each test that reads it fails with the
        // same message and the browser is not started again.
        return result ? *result : json{{"failure", result.error()}};
    }();
    return report;
}

// A second browser run with reduced motion requested, cached in the same way as normal_run(). No
// probes are filled in, so its frames serve for motion and layout readings and not for the style
// tables.
const json& reduced_motion_run() {
    static const json report = [] {
        HarnessRun run;
        run.frames = frames_for({{"window", 800, 600}, {"phone", 320, 480}});
        run.reduced_motion = true;
        // A file name of its own keeps this picture from replacing the one of the normal run.
        run.screenshot_name = "splash-page-reduced-motion.png";
        auto result = quorvane::testing::run_splash_harness(run);
        return result ? *result : json{{"failure", result.error()}};
    }();
    return report;
}

// Returns a reference into the report, so the report must outlive it; both reports are statics. An
// absent frame gives a shared empty object, which is static for the same reason: a local one would
// be gone on return.
const json& frame(const json& report, const char* id) {
    static const json missing = json::object();
    // The keys are tested from the outside in, because operator[] on a const json requires the key
    // to exist and, unlike the non-const form, does not insert it.
    if (report.contains("failure") || !report.contains("frames") || !report["frames"].contains(id)) {
        return missing;
    }
    return report["frames"][id];
}

// A macro and not a function, because ASSERT_* leaves only the function it is written in; from a
// helper the test body would carry on. The text after << is evaluated only when the assertion
// fails, that is, when "failure" exists. It expands to two statements, so it cannot be the body of
// an if without braces.
#define REQUIRE_RUN(report)                                                               \
    ASSERT_FALSE((report).contains("failure")) << (report)["failure"].get<std::string>(); \
    ASSERT_TRUE((report).contains("frames"))

// Builds one element in the shape the report uses for its outline. All four keys are present even
// when empty, since the trees are compared with ==: a leaf needs "" and [] and not missing keys.
// The order of attributes does not matter in that comparison, the order of children does.
json node(std::string tag, json attrs, std::string text = "", json children = json::array()) {
    return {{"tag", std::move(tag)},
            {"attrs", std::move(attrs)},
            {"text", std::move(text)},
            {"children", std::move(children)}};
}

// Attribute values are compared as written in the markup, not as resolved addresses, so
// "../favicon_logo.ico" and "style.css" stay relative here. Adding, removing or moving a tag in
// the head means changing this list as well.
json expected_head() {
    return node(
        "head", json::object(), "",
        {
            node("meta", {{"charset", "utf-8"}}),
            node("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}}),
            node("title", json::object(), "Quorvane — учи фарму легко"),
            node("meta",
                 {{"name", "description"},
                  {"content", "Quorvane — интерактивная фармакология: кратко, структурно, с тренажёрами."}}),
            node("meta", {{"name", "theme-color"}, {"content", "#8F00FF"}}),
            node("link", {{"rel", "icon"}, {"href", "../favicon_logo.ico"}, {"type", "image/x-icon"}}),
            node("link", {{"rel", "preconnect"}, {"href", "https://fonts.googleapis.com"}}),
            node(
                "link",
                {{"rel", "preconnect"}, {"href", "https://fonts.gstatic.com"}, {"crossorigin", "anonymous"}}),
            node("link", {{"rel", "stylesheet"}, {"href", "style.css"}}),
        });
}

// The attributes shared by both line icons. The join style is added only on request because the
// comparison is exact: the notice's icon must lack the attribute altogether, and an empty value
// would not match.
json icon(const char* path, bool round_joins) {
    json attrs{{"viewBox", "0 0 24 24"},   {"fill", "none"},        {"aria-hidden", "true"},
               {"stroke", "currentColor"}, {"stroke-width", "1.8"}, {"stroke-linecap", "round"}};
    if (round_joins) {
        attrs["stroke-linejoin"] = "round";
    }
    return node("svg", attrs, "", {node("path", {{"d", path}})});
}

// Built from the inside out: the card's three children first, then the card, the notice and the
// body around them.
json expected_body() {
    // The size attributes are strings, as markup holds them, and 50 is a rounded height: 210 * 31
    // / 131 is about 49.7, the figure the layout test works with.
    const json logo = node("img", {{"class", "logo"},
                                   {"src", "icon.svg"},
                                   {"alt", "Quorvane"},
                                   {"width", "210"},
                                   {"height", "50"},
                                   {"decoding", "async"},
                                   {"fetchpriority", "high"}});
    // The heading's id is the one the card names in aria-labelledby below. The two must change
    // together or the section loses its label.
    const json copy =
        node("div", {{"class", "copy"}}, "", {node("h1", {{"id", "welcome-title"}}, "Добро пожаловать!")});
    const json button = node("a", {{"class", "cta"}, {"href", "https://" + kHost + "/welcome"}},
                             "Начать учиться", {icon("M5 12h14M14 7l5 5-5 5", true)});
    const json card =
        node("section", {{"class", "card"}, {"aria-labelledby", "welcome-title"}}, "", {logo, copy, button});
    const json notice = node(
        "aside", {{"class", "vpn-notice"}, {"role", "note"}}, "Для стабильной работы лучше отключить VPN",
        {icon("M8.5 16.5a5 5 0 0 1 7 0M5 13a10 10 0 0 1 14 0M2 9.5a14.5 14.5 0 0 1 20 0M12 20h.01", false)});
    // The web font's stylesheet closes the body: nothing after it waits for
    // the font host, so a host that never answers cannot hold the first paint.
    const json font_stylesheet =
        node("link", {{"rel", "stylesheet"},
                      {"href",
                       "https://fonts.googleapis.com/"
                       "css2?family=Inter:wght@100..900&display=swap&subset=latin,cyrillic"}});
    return node("body", json::object(), "",
                {node("main", json::object(), "", {card}), notice, font_stylesheet});
}

// Checks what the page says and how it is nested, with no regard to looks. The dumps are printed
// only on a mismatch, to show the tree that was actually found.
TEST(SplashPage, DocumentOutlineTextsAndAttributes) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);
    const auto& page = frame(report, "window");

    EXPECT_EQ(page["lang"], "ru");
    EXPECT_EQ(page["character_set"], "UTF-8");
    EXPECT_EQ(page["title"], "Quorvane — учи фарму легко");
    EXPECT_EQ(page["scripts"], 0) << "the page carries no script of its own";
    EXPECT_EQ(page["head"], expected_head()) << page["head"].dump(2);
    EXPECT_EQ(page["body"], expected_body()) << page["body"].dump(2);
}

TEST(SplashPage, LocalOriginServesEachPathWithItsType) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);

    // The icon path and "/index" are both expected to answer with the page itself: type text/html
    // and the page's title. Of the paths asked for here, only the logo has another type.
    for (const char* id : {"window", "favicon", "without-suffix"}) {
        SCOPED_TRACE(id);
        const auto& page = frame(report, id);
        EXPECT_EQ(page["content_type"], "text/html");
        EXPECT_EQ(page["title"], "Quorvane — учи фарму легко");
    }
    EXPECT_EQ(frame(report, "logo")["content_type"], "image/svg+xml");

    // These are the image's own dimensions, taken from the 131 x 31 drawing, not the 210 pixels it
    // is shown at. They tell a decoded picture from an empty box that merely has the right size.
    const auto& logo = frame(report, "window")["layout"]["logo_natural"];
    EXPECT_EQ(logo["complete"], true);
    EXPECT_EQ(logo["width"], 131) << "the logo image did not load as SVG";
    EXPECT_EQ(logo["height"], 31);
}

TEST(SplashPage, LogoIsTenFilledPathsInTwoColours) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);
    const auto& logo = frame(report, "logo");

    // The root sets fill to "none", so a path is visible only through a fill of its own, and the
    // loop below checks each. Colours are compared as attribute text, which is why they are
    // upper-case hex here and rgb() in kStyles.
    EXPECT_EQ(logo["root"], "svg");
    EXPECT_EQ(logo["view_box"], "0 0 131 31");
    EXPECT_EQ(logo["fill"], "none");
    EXPECT_EQ(logo["other_shapes"], 0);
    ASSERT_EQ(logo["paths"].size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(logo["paths"][i]["fill"], i < 2 ? "#8F00FF" : "#4F1568");
        EXPECT_GT(logo["paths"][i]["d_length"].get<int>(), 0);
    }
}

TEST(SplashPage, ComputedStylesAtTheConfiguredWindow) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);
    const auto& values = frame(report, "window")["probes"];
    // The sizes must agree before the loop, which indexes both lists with the same i. With a
    // different count the pairs would shift and the messages would name the wrong property.
    ASSERT_EQ(values.size(), kStyles.size());

    for (std::size_t i = 0; i < kStyles.size(); ++i) {
        const auto& probe = kStyles[i];
        EXPECT_EQ(values[i], std::string(probe.expected))
            << probe.selector << probe.pseudo << " { " << probe.property << " }";
    }
}

TEST(SplashPage, PointerPressAndFocusStates) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);
    const auto& states = frame(report, "window")["states"];
    ASSERT_EQ(states.size(), kStates.size());

    // Each of the three ".cta:hover" rows stores its rule's index here, and ".cta:hover svg" is
    // left out by the exact comparison. Starting both at -1 makes the final check fail if neither
    // rule is met, as -1 is not greater than -1.
    int hover_rule = -1;
    int active_rule = -1;
    for (std::size_t i = 0; i < kStates.size(); ++i) {
        const auto& probe = kStates[i];
        EXPECT_EQ(states[i]["value"], std::string(probe.expected))
            << probe.selector << " { " << probe.property << " }";
        const std::string selector = probe.selector;
        if (selector == ".cta:hover") hover_rule = states[i]["index"];
        if (selector == ".cta:active") active_rule = states[i]["index"];
    }
    // A pressed button is also under the pointer: the press rule must come
    // later to win over the lift.
    EXPECT_GT(active_rule, hover_rule);
}

// The defaults are the values of a window with neither adjustment, in pixels. expected_layout()
// overwrites only what an adjustment changes.
struct ExpectedLayout {
    double body_top = 32, body_side = 24, body_bottom = 76;
    double card_top = 42, card_side = 44, card_bottom = 40, card_radius = 32;
    double logo_width = 210;
    double copy_top = 30, copy_bottom = 28;
};

// Restates the page's two size adjustments independently of its stylesheet. Both limits are
// inclusive: 520 wide is narrow and 521 is not, 570 high is low and 571 is not.
ExpectedLayout expected_layout(const Viewport& v) {
    ExpectedLayout l;
    if (v.width <= 520) {
        l.body_side = 16;
        l.card_top = 36, l.card_side = 26, l.card_bottom = 34, l.card_radius = 26;
        l.logo_width = 190;
        l.copy_top = 26, l.copy_bottom = 24;
    }
    // Comes second so that the low window wins where both apply. At 500 x 560 the card's top
    // padding goes 42, 36, 28, while its side padding of 26 and the 190-pixel logo remain from the
    // narrow case. The bottom padding of 62 is exactly the notice's 18-pixel offset plus its
    // 44-pixel height, so a card that fits its free space ends above the notice.
    if (v.height <= 570) {
        l.body_top = 18, l.body_bottom = 62;
        l.card_top = 28, l.card_bottom = 28;
        l.copy_top = 22, l.copy_bottom = 22;
    }
    return l;
}

TEST(SplashPage, CardLayoutAtEachWindowSize) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);

    for (const auto& v : kViewports) {
        SCOPED_TRACE(std::string(v.id) + " " + std::to_string(v.width) + "x" + std::to_string(v.height));
        const auto& m = frame(report, v.id)["layout"];
        // All figures below assume the requested size, so a frame of another size stops the test
        // here instead of producing a string of misleading mismatches.
        ASSERT_EQ(m["viewport"]["width"], v.width);
        ASSERT_EQ(m["viewport"]["height"], v.height);
        const ExpectedLayout l = expected_layout(v);

        EXPECT_EQ(m["body_padding"]["top"], l.body_top);
        EXPECT_EQ(m["body_padding"]["left"], l.body_side);
        EXPECT_EQ(m["body_padding"]["right"], l.body_side);
        EXPECT_EQ(m["body_padding"]["bottom"], l.body_bottom);
        EXPECT_EQ(m["card_padding"]["top"], l.card_top);
        EXPECT_EQ(m["card_padding"]["left"], l.card_side);
        EXPECT_EQ(m["card_padding"]["right"], l.card_side);
        EXPECT_EQ(m["card_padding"]["bottom"], l.card_bottom);
        EXPECT_EQ(m["card_radius"], l.card_radius);
        EXPECT_EQ(m["copy_margin"]["top"], l.copy_top);
        EXPECT_EQ(m["copy_margin"]["bottom"], l.copy_bottom);

        // Centred in the body's box less its padding, both ways.
        const auto& card = m["card"];
        // The card is 470 wide until the body's side padding leaves less: 800 gives min(470, 752)
        // = 470, 320 gives min(470, 288) = 288 and so a left edge at 16.
        const double card_width = std::min(470.0, v.width - 2 * l.body_side);
        EXPECT_NEAR(card["width"].get<double>(), card_width, kTolerance);
        EXPECT_NEAR(card["left"].get<double>(), (v.width - card_width) / 2, kTolerance);
        // Unequal paddings put the card's centre above the window's. At 800 x 600 the free height
        // is 600 - 32 - 76 = 492 and the centre lies at 32 + 246 = 278, not 300.
        const double free_height = v.height - l.body_top - l.body_bottom;
        ASSERT_LT(card["height"].get<double>(), free_height) << "the card no longer fits; centring is moot";
        EXPECT_NEAR(card["top"].get<double>() + card["height"].get<double>() / 2,
                    l.body_top + free_height / 2, kTolerance);

        const auto& logo = m["logo"];
        EXPECT_NEAR(logo["width"].get<double>(), l.logo_width, kTolerance);
        EXPECT_NEAR(logo["height"].get<double>(), l.logo_width * 31 / 131, kTolerance);
        // The 1 is the card's border, which lies between its outer edge and its padding. From here
        // on each element is placed from the one above it, down to the card's lower edge, so a
        // single wrong gap shows up at its own check.
        EXPECT_NEAR(logo["top"].get<double>(), card["top"].get<double>() + 1 + l.card_top, kTolerance);

        const auto& heading = m["heading"];
        // Five percent of the width, held between two bounds: 800 gives 40 and is cut to 36, 320
        // gives 16 and is raised to 28.8.
        EXPECT_NEAR(m["heading_font_size"].get<double>(), std::clamp(0.05 * v.width, 28.8, 36.0), 0.01);
        EXPECT_LE(heading["width"].get<double>(), 350.0);
        EXPECT_NEAR(heading["left"].get<double>() + heading["width"].get<double>() / 2, v.width / 2.0,
                    kTolerance);
        EXPECT_NEAR(heading["top"].get<double>(), logo["bottom"].get<double>() + l.copy_top, kTolerance);

        const auto& button = m["button"];
        // The button fills the card's content width, less both borders and both side paddings: 470
        // - 2 - 88 = 380 in the full window, 288 - 2 - 52 = 234 on the phone size.
        EXPECT_NEAR(button["width"].get<double>(), card_width - 2 - 2 * l.card_side, kTolerance);
        EXPECT_GE(button["height"].get<double>(), 56.0);
        EXPECT_NEAR(button["top"].get<double>(), heading["bottom"].get<double>() + l.copy_bottom, kTolerance);
        EXPECT_NEAR(card["bottom"].get<double>(), button["bottom"].get<double>() + l.card_bottom + 1,
                    kTolerance);
    }
}

TEST(SplashPage, NoticeSitsAboveTheBottomOnOneLineWithinTheWindow) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);

    for (const auto& v : kViewports) {
        SCOPED_TRACE(std::string(v.id) + " " + std::to_string(v.width) + "x" + std::to_string(v.height));
        const auto& m = frame(report, v.id)["layout"];
        const auto& notice = m["notice"];

        // The notice is fixed to the window and has no size adjustment, so one set of numbers
        // serves every viewport.
        EXPECT_NEAR(notice["bottom"].get<double>(), v.height - 18.0, kTolerance);
        EXPECT_NEAR(notice["left"].get<double>() + notice["width"].get<double>() / 2, v.width / 2.0,
                    kTolerance);
        // The bound is the notice's max-width, the window less 32 pixels; the extra 0.01 only
        // absorbs floating-point noise.
        EXPECT_LE(notice["width"].get<double>(), v.width - 32.0 + 0.01);
        EXPECT_EQ(m["notice_text_lines"], 1);
        // One line: padding 10 + 10, border 2 + 2, and the 20-pixel icon as the tallest item.
        EXPECT_NEAR(notice["height"].get<double>(), 44.0, kTolerance);
    }
    // Where the window is wide enough the pill fits its text instead.
    const auto& wide = frame(report, "window")["layout"]["notice"];
    EXPECT_LT(wide["width"].get<double>(), 800.0 - 32.0);
    // Here the text needs more than the 288 pixels allowed, so the width sits at its limit. The
    // loop above has already checked that the text still does not wrap.
    const auto& narrow = frame(report, "phone")["layout"]["notice"];
    EXPECT_NEAR(narrow["width"].get<double>(), 320.0 - 32.0, kTolerance);
}

TEST(SplashPage, CardEntersWithItsAnimationAndKeepsTheEndState) {
    const auto& report = normal_run();
    REQUIRE_RUN(report);
    const auto& page = frame(report, "window");

    // Exactly one animation is required before element 0 is read, so a second one added to the
    // page fails here too.
    ASSERT_EQ(page["animations_at_load"].size(), 1u);
    const auto& animation = page["animations_at_load"][0];
    EXPECT_EQ(animation["on_card"], true);
    EXPECT_EQ(animation["duration"], 550);
    EXPECT_EQ(animation["fill"], "both");
    EXPECT_EQ(animation["iterations"], 1);
    ASSERT_EQ(animation["keyframes"].size(), 2u);
    const auto& from = animation["keyframes"][0];
    const auto& to = animation["keyframes"][1];
    EXPECT_EQ(from["offset"], 0);
    EXPECT_EQ(from["easing"], "cubic-bezier(0.2, 0.75, 0.25, 1)");
    EXPECT_EQ(from["opacity"], 0);
    // In matrix order a, b, c, d, x, y: scaled to 98.5 percent and shifted 12 pixels down. It is
    // compared with a small margin because 0.985 has no exact binary form; the identity at the end
    // can be compared exactly.
    const std::vector<double> lowered_and_shrunk{0.985, 0, 0, 0.985, 0, 12};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(from["transform"][i].get<double>(), lowered_and_shrunk[i], 1e-6) << i;
    }
    EXPECT_EQ(to["offset"], 1);
    EXPECT_EQ(to["opacity"], 1);
    EXPECT_EQ(to["transform"], json({1, 0, 0, 1, 0, 0}));

    // The layout figures have to come from the settled card: a leftover 12-pixel shift would throw
    // off the positions CardLayoutAtEachWindowSize checks. Fill mode "both" holds the last
    // keyframe once the 550 ms are over.
    EXPECT_EQ(page["layout"]["card_opacity"], 1);
    EXPECT_EQ(page["layout"]["card_transform"], json({1, 0, 0, 1, 0, 0}));

    // The three properties are the same ones the ".cta:hover" rows of kStates change, so each
    // hover change is eased. The arrow changes only its transform and needs only that.
    EXPECT_EQ(page["button_transition"], json({{"property", "transform, background-color, box-shadow"},
                                               {"duration", "0.2s, 0.2s, 0.2s"},
                                               {"timing", "ease, ease, ease"}}));
    EXPECT_EQ(page["arrow_transition"],
              json({{"property", "transform"}, {"duration", "0.2s"}, {"timing", "ease"}}));
}

TEST(SplashPage, ReducedMotionShowsTheCardAtOnce) {
    const auto& report = reduced_motion_run();
    REQUIRE_RUN(report);

    for (const char* id : {"window", "phone"}) {
        SCOPED_TRACE(id);
        const auto& page = frame(report, id);
        // With no animation there is no keyframe to hold the card in place, so full opacity and
        // the identity transform must come from its plain style.
        EXPECT_EQ(page["animations_at_load"], json::array());
        EXPECT_EQ(page["layout"]["card_opacity"], 1);
        EXPECT_EQ(page["layout"]["card_transform"], json({1, 0, 0, 1, 0, 0}));
        for (const char* element : {"button_transition", "arrow_transition"}) {
            SCOPED_TRACE(element);
            EXPECT_EQ(page[element]["duration"], std::string("0s"));
            EXPECT_EQ(page[element]["property"], std::string("none"));
        }
    }
}

}  // namespace
