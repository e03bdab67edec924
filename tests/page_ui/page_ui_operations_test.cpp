/*
 * Drives the page-facing image, menu and tray operations through PageUi::run and checks both the
 * JSON answers and what reaches a recording PageEffects. Arguments enter as JSON together with a
 * PageDocument, made of a window label and a document token, and resources come back as numeric
 * rids that later calls pass in again. Effects that would be visible are read from the recorder:
 * shown trays by rid, popups and the last popped-up menu. The later tests cover ownership between
 * pages and documents, refusal of bad arguments, unique ids, and the limits on menu depth, shown
 * items and picture memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <quorvane/testing/recording_page_effects.hpp>
#include <quorvane/testing/temp_folder.hpp>

#include "core/page_ui.hpp"

namespace shell {
namespace {

using nlohmann::json;

// The two pages differ in both window and token, so a test can end one window's resources and
// check that the other's stay.
const PageDocument main_page{"main", "a"};
const PageDocument other_page{"other", "b"};

using RecordingEffects = quorvane::testing::RecordingPageEffects;

class PageUiTest : public ::testing::Test {
protected:
    // Splits a name at the bar, so "menu|new" runs operation "new" of group "menu". The answer has
    // two layers: the outer one is empty when PageUi does not handle the name at all, the inner
    // one holds the value or the error. The first is turned into an error text of its own, so a
    // misspelt operation in a test cannot pass for a refusal whose exact message is checked.
    Result<json> call(std::string_view name, json args, const PageDocument& page = main_page) {
        auto bar = name.find('|');
        auto ran = ui.run(name.substr(0, bar), name.substr(bar + 1), page, PageArguments(args));
        if (!ran) return fail("(not an operation)");
        return *ran;
    }
    // On failure this records the error and hands back a null json, so the test goes on instead of
    // stopping. The streamed text is evaluated only when the check fails, so error() is not read
    // from a success.
    json ok(std::string_view name, json args, const PageDocument& page = main_page) {
        auto result = call(name, args, page);
        EXPECT_TRUE(result) << name << " " << args.dump() << ": " << result.error().message;
        return result ? *result : json();
    }
    // The reverse of ok: returns the refusal's message for exact comparison, or an empty string
    // after recording a failure if the call was answered.
    std::string error(std::string_view name, json args, const PageDocument& page = main_page) {
        auto result = call(name, args, page);
        EXPECT_FALSE(result) << name << " " << args.dump() << " answered " << (result ? result->dump() : "");
        return result ? std::string() : result.error().message;
    }
    // Leaves "id" out altogether when none is given, so that the item gets a name from the shell
    // instead of an empty id.
    json item(std::string text, std::string id = {}) {
        json options{{"text", text}};
        if (!id.empty()) options["id"] = id;
        return ok("menu|new", {{"kind", "MenuItem"}, {"options", options}});
    }

    // Members are built in declaration order and ui takes the folder's path and a reference to
    // effects, so both must stay above it. The list holds the tray ids reserved for the
    // application.
    TempFolder folder;
    RecordingEffects effects;
    PageUi ui{effects, folder.path(), {"main-tray"}};
};

TEST_F(PageUiTest, ATrayWithAMenuAndAnIconFromBytes) {
    // The char values become JSON numbers, so this sends a list of three bytes, 80, 78 and 71.
    // They are not a real PNG, and the width of 2 is not encoded in them.
    auto icon = ok("image|from_bytes", {{"bytes", {'P', 'N', 'G'}}});
    EXPECT_EQ(icon["width"], 2);
    auto resume = item("Продолжить урок", "resume");
    auto progress = item("Мой прогресс", "progress");
    // Menus and trays refer to their parts by rid, so items are made first, then the menu, then
    // the tray.
    auto menu =
        ok("menu|new", {{"kind", "Menu"}, {"options", {{"items", {resume["rid"], progress["rid"]}}}}});
    auto tray =
        ok("tray|new",
           {{"options",
             {{"id", "lessons"}, {"icon", icon["rid"]}, {"menu", menu["rid"]}, {"tooltip", "Уроки"}}}});
    EXPECT_EQ(tray["id"], "lessons");
    // ASSERT rather than EXPECT, because the next line dereferences begin(), which is invalid on
    // an empty map.
    ASSERT_EQ(effects.shown.size(), 1u);
    const auto& shown = effects.shown.begin()->second;
    EXPECT_EQ(shown.page, main_page);
    EXPECT_EQ(shown.tooltip, "Уроки");
    ASSERT_TRUE(shown.menu);
    ASSERT_EQ(shown.menu->children.size(), 2u);
    EXPECT_EQ(shown.menu->children[1]->text, "Мой прогресс");

    // The lookup answers the bare rid, not an object like the one tray|new returns.
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "lessons"}}), tray["rid"]);
    // A null tooltip clears the stored one, which the recorder then shows as nullopt and not as an
    // empty string.
    ok("tray|set_tooltip", {{"rid", tray["rid"]}, {"tooltip", nullptr}});
    EXPECT_EQ(effects.shown.begin()->second.tooltip, std::nullopt);
    ok("tray|remove_by_id", {{"id", "lessons"}});
    EXPECT_TRUE(effects.shown.empty());
    // Looking up an id that is gone answers null and is not an error, whereas removing an unknown
    // id is refused, as the table of absurd arguments checks.
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "lessons"}}), nullptr);
}

TEST_F(PageUiTest, TheApplicationsTrayIconIsOutOfReach) {
    EXPECT_EQ(error("tray|new", {{"options", {{"id", "main-tray"}}}}),
              "the tray icon main-tray belongs to the application");
    // A lookup does not reveal the reserved icon: it answers null just as for an id that does not
    // exist, while creating or removing it names the owner.
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "main-tray"}}), nullptr);
    EXPECT_EQ(error("tray|remove_by_id", {{"id", "main-tray"}}),
              "the tray icon main-tray belongs to the application");
    EXPECT_TRUE(effects.shown.empty());
}

TEST_F(PageUiTest, PagesAreKeptApart) {
    auto tray = ok("tray|new", {{"options", {{"id", "mine"}}}});
    // Another page's rid gives the same message as a rid that does not exist, so the answer does
    // not tell one page what another holds.
    EXPECT_EQ(error("tray|set_visible", {{"rid", tray["rid"]}, {"visible", false}}, other_page),
              "no resource with the id " + tray["rid"].dump());
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "mine"}}, other_page), nullptr);
    // Tray ids are shared by all pages, so a second page cannot take "mine" although its own
    // lookup of that id answers null. Menu item ids are kept per page instead, as
    // IdsAreUniquePerPage checks.
    EXPECT_EQ(error("tray|new", {{"options", {{"id", "mine"}}}}, other_page),
              "a tray icon with the id mine already exists");
    EXPECT_FALSE(ui.close(other_page, tray["rid"].get<ResourceId>()));
    // A closing window keeps no document's token.
    ui.document_replaced(other_page.window, "");
    // Ending the other window must leave this tray alone; the count drops to zero only once the
    // main window's document goes.
    EXPECT_EQ(effects.shown.size(), 1u);
    ui.document_replaced(main_page.window, "");
    EXPECT_TRUE(effects.shown.empty()) << "the page's tray icon goes with it";
    EXPECT_EQ(error("tray|set_visible", {{"rid", tray["rid"]}, {"visible", true}}),
              "no resource with the id " + tray["rid"].dump());
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "mine"}}), nullptr);
}

TEST_F(PageUiTest, ClosingResources) {
    auto a = item("A"), b = item("B");
    auto menu = ok("menu|new", {{"kind", "Menu"}, {"options", {{"items", {a["rid"], b["rid"]}}}}});
    auto tray = ok("tray|new", {{"options", {{"menu", menu["rid"]}}}});
    // Closing an item also takes it out of the menu holding it, even while that menu hangs on a
    // shown tray. The menu then lists only b, and a's rid is no longer known.
    EXPECT_TRUE(ui.close(main_page, a["rid"].get<ResourceId>()));
    // The comparison is exact, so a listed entry carries rid, kind and id and nothing else; b has
    // no chosen id and is listed under its "rid:" name.
    EXPECT_EQ(ok("menu|items", {{"rid", menu["rid"]}}),
              json::array({{{"rid", b["rid"]}, {"kind", "MenuItem"}, {"id", b["id"]}}}));
    EXPECT_TRUE(ui.close(main_page, tray["rid"].get<ResourceId>()));
    EXPECT_TRUE(effects.shown.empty());
    EXPECT_EQ(error("menu|text", {{"rid", a["rid"]}}), "no resource with the id " + a["rid"].dump());
}

TEST_F(PageUiTest, MenuItemsReadAndChange) {
    auto check = ok("menu|new", {{"kind", "Check"}, {"options", {{"text", "Звук"}, {"checked", true}}}});
    auto rid = check["rid"];
    // With rid 1, for example, the id is "rid:1".
    EXPECT_EQ(check["id"], "rid:" + rid.dump()) << "an item without an id is named by its resource id";
    EXPECT_EQ(ok("menu|is_checked", {{"rid", rid}}), true);
    ok("menu|set_checked", {{"rid", rid}, {"checked", false}});
    EXPECT_EQ(ok("menu|is_checked", {{"rid", rid}}), false);
    ok("menu|set_text", {{"rid", rid}, {"text", "Без звука"}});
    EXPECT_EQ(ok("menu|text", {{"rid", rid}}), "Без звука");
    ok("menu|set_enabled", {{"rid", rid}, {"enabled", false}});
    EXPECT_EQ(ok("menu|is_enabled", {{"rid", rid}}), false);
    ok("menu|set_accelerator", {{"rid", rid}, {"accelerator", "Ctrl+M"}});
    // The accelerator shows where the toolkit builds the item: in a tray
    // icon's menu.
    auto holder = ok("menu|new", {{"kind", "Menu"}, {"options", {{"items", {rid}}}}});
    auto tray = ok("tray|new", {{"options", {{"menu", holder["rid"]}}}});
    // Looks the tray up again on each call, so every check sees what is shown at that moment and
    // not an earlier menu. It gives null when the tray has no menu, which the ASSERT below catches
    // before anything is dereferenced.
    const auto shown_check = [&] {
        const auto& shown_menu = effects.shown.at(tray["rid"].get<ResourceId>()).menu;
        return shown_menu ? shown_menu->children.at(0) : nullptr;
    };
    ASSERT_TRUE(shown_check());
    EXPECT_EQ(shown_check()->accelerator, std::optional<std::string>("Ctrl+M"));
    ok("menu|set_accelerator", {{"rid", rid}, {"accelerator", nullptr}});
    // The item was changed after the tray was made, so this passes only if the change is carried
    // into the menu already shown.
    EXPECT_EQ(shown_check()->accelerator, std::nullopt);

    auto plain = item("Текст");
    EXPECT_EQ(error("menu|is_checked", {{"rid", plain["rid"]}}),
              "resource " + plain["rid"].dump() + " is not a check item");

    auto sub = ok("menu|new", {{"kind", "Submenu"}, {"options", {{"text", "Ещё"}}}});
    auto menu = ok("menu|new", {{"kind", "Menu"}});
    ok("menu|append", {{"rid", menu["rid"]}, {"items", {plain["rid"]}}});
    // A single rid is accepted here in place of a list.
    ok("menu|prepend", {{"rid", menu["rid"]}, {"items", sub["rid"]}});
    // The check item is still in the holder menu as well, so one item can sit in two menus at
    // once.
    ok("menu|insert", {{"rid", sub["rid"]}, {"items", {rid}}, {"position", 0}});
    auto listed = ok("menu|items", {{"rid", menu["rid"]}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["kind"], "Submenu");
    EXPECT_EQ(ok("menu|get", {{"rid", menu["rid"]}, {"id", "rid:" + rid.dump()}})["rid"], rid)
        << "found inside the submenu";
    EXPECT_EQ(ok("menu|get", {{"rid", menu["rid"]}, {"id", "absent"}}), nullptr);
    // The menu lists the submenu first because it was prepended, so position 0 takes it out and
    // the answer describes what was removed. Only the plain item is left, so position 9 is past
    // the end and answers null instead of an error.
    EXPECT_EQ(ok("menu|remove_at", {{"rid", menu["rid"]}, {"position", 0}})["rid"], sub["rid"]);
    EXPECT_EQ(ok("menu|remove_at", {{"rid", menu["rid"]}, {"position", 9}}), nullptr);
    ok("menu|remove", {{"rid", menu["rid"]}, {"item", plain["rid"]}});
    EXPECT_EQ(ok("menu|items", {{"rid", menu["rid"]}}), json::array());
    // A menu that held itself would have no end when walked, so the link has to be refused before
    // it is made.
    EXPECT_EQ(error("menu|append", {{"rid", sub["rid"]}, {"items", {sub["rid"]}}}),
              "a submenu cannot hold the menu it is in");

    ok("menu|popup", {{"rid", menu["rid"]}, {"at", {{"x", 10}, {"y", 20}}}});
    // The recorder notes a popup as the window's label, a colon and the menu's rid, so this also
    // checks that it opened in the calling page's window.
    EXPECT_EQ(effects.popups, std::vector<std::string>{"main:" + menu["rid"].dump()});

    // The default menu holds one submenu, the edit menu, and its entries are reached by the rid
    // that menu|items gives for it.
    auto standard = ok("menu|create_default", json::object());
    auto edit = ok("menu|items", {{"rid", standard["rid"]}});
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(ok("menu|text", {{"rid", edit[0]["rid"]}}), "Правка");
    EXPECT_EQ(ok("menu|items", {{"rid", edit[0]["rid"]}}).size(), 8u);
}

TEST_F(PageUiTest, ImagesFromPixelsAndFromTheDataFolder) {
    // Four bytes per pixel: 2 × 1 × 4 = 8 values, and image|rgba must give back the same eight.
    auto made = ok("image|new", {{"rgba", std::vector<int>(2 * 1 * 4, 9)}, {"width", 2}, {"height", 1}});
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(ok("image|size", {{"rid", made["rid"]}}), (json{{"width", 2}, {"height", 1}}));
    EXPECT_EQ(ok("image|rgba", {{"rid", made["rid"]}}), json(std::vector<int>(8, 9)));

    std::filesystem::create_directories(folder.path() / "icons");
    std::ofstream(folder.path() / "icons" / "tray.png", std::ios::binary) << "PNG-ish";
    auto loaded = ok("image|from_path", {{"path", "icons/tray.png"}});
    EXPECT_EQ(loaded["height"], 2);
    // Both paths are refused for their form, with messages of their own, before the question of
    // whether such a file exists comes up.
    EXPECT_EQ(error("image|from_path", {{"path", "../outside.png"}}), "image path must not contain \"..\"");
    EXPECT_EQ(error("image|from_path", {{"path", "/etc/passwd"}}),
              "image path must be relative to the data folder");
    EXPECT_FALSE(call("image|from_path", {{"path", "icons/absent.png"}}));

    // One byte "P" and 4 × 1024 × 1024 of "x" make 4194305 bytes, exactly one more than the limit.
    std::ofstream(folder.path() / "big.png", std::ios::binary) << "P" << std::string(4u * 1024u * 1024u, 'x');
    EXPECT_EQ(error("image|from_path", {{"path", "big.png"}}), "the image file is larger than 4194304 bytes");

    // A link planted in the data folder is not followed out of it, and a
    // pipe does not hold the call up.
    std::filesystem::create_symlink(folder.path() / "icons" / "tray.png", folder.path() / "linked.png");
    // The link points to a picture inside the data folder that was read without trouble above, so
    // it is refused for being a link and not for where it leads.
    EXPECT_EQ(error("image|from_path", {{"path", "linked.png"}}), "cannot read the image file linked.png");
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(error("image|from_path", {{"path", "pipe.png"}}), "cannot read the image file pipe.png");
}

// Whatever a page sends, it gets an error back and nothing changes.
TEST_F(PageUiTest, AbsurdArgumentsAreRefused) {
    // These two live through the whole table: the refused calls aim at them, and the menu must
    // still be empty at the end.
    auto menu = ok("menu|new", {{"kind", "Menu"}});
    auto text = item("x");
    const json huge_text = std::string(5000, 'a');
    struct Case {
        const char* operation;
        json args;
    };
    // Each row should fail for one reason. Three rgba values are too few for 1 × 1 pixels, which
    // need four; 100000 × 100000 × 4 is 40,000,000,000 bytes, more than 32 bits can hold; position
    // 3 lies beyond an empty menu. The append with one good rid and the unknown 999999 checks that
    // a list is taken whole or not at all.
    for (const auto& [operation, args] : std::vector<Case>{
             {"image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}},
             {"image|new", {{"rgba", json::array()}, {"width", 100000}, {"height", 100000}}},
             {"image|new", {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}}},
             {"image|new", {{"width", 1}, {"height", 1}}},
             {"image|from_bytes", {{"bytes", {'X', 1, 2}}}},
             {"image|from_bytes", {{"bytes", json::array()}}},
             {"image|from_bytes", {{"bytes", {300}}}},
             {"image|from_bytes", json::array()},
             {"image|from_bytes", "text"},
             {"image|rgba", {{"rid", -1}}},
             {"image|rgba", {{"rid", 1e300}}},
             {"image|size", {{"rid", "1"}}},
             {"image|size", {{"rid", menu["rid"]}}},
             {"menu|new", {{"kind", "Unknown"}}},
             {"menu|new", {{"kind", 5}}},
             {"menu|new", json::object()},
             {"menu|new", {{"kind", "MenuItem"}, {"options", "text"}}},
             {"menu|new", {{"kind", "MenuItem"}, {"options", {{"text", huge_text}}}}},
             {"menu|new", {{"kind", "MenuItem"}, {"options", {{"checked", true}}}}},
             {"menu|new", {{"kind", "MenuItem"}, {"options", {{"items", {text["rid"]}}}}}},
             {"menu|new", {{"kind", "Menu"}, {"options", {{"items", {menu["rid"]}}}}}},
             {"menu|new", {{"kind", "Menu"}, {"options", {{"items", std::vector<int>(500, 1)}}}}},
             {"menu|new", {{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}}},
             {"menu|new", {{"kind", "Predefined"}}},
             {"menu|append", {{"rid", menu["rid"]}, {"items", {text["rid"], 999999}}}},
             {"menu|append", {{"rid", text["rid"]}, {"items", {text["rid"]}}}},
             {"menu|append", {{"rid", menu["rid"]}}},
             {"menu|insert", {{"rid", menu["rid"]}, {"items", {text["rid"]}}, {"position", 3}}},
             {"menu|insert", {{"rid", menu["rid"]}, {"items", {text["rid"]}}, {"position", -1}}},
             {"menu|remove", {{"rid", menu["rid"]}, {"item", text["rid"]}}},
             {"menu|set_text", {{"rid", text["rid"]}, {"text", 7}}},
             {"menu|set_enabled", {{"rid", text["rid"]}, {"enabled", "yes"}}},
             {"menu|set_icon", {{"rid", text["rid"]}, {"icon", nullptr}}},
             {"menu|popup", {{"rid", text["rid"]}}},
             {"menu|popup", {{"rid", menu["rid"]}, {"at", {{"x", "left"}}}}},
             {"menu|set_as_app_menu", json::object()},
             {"menu|set_as_window_menu", {{"rid", menu["rid"]}}},
             {"menu|set_as_help_menu_for_nsapp", json::object()},
             {"menu|set_as_windows_menu_for_nsapp", json::object()},
             {"tray|new", {{"options", {{"icon", menu["rid"]}}}}},
             {"tray|new", {{"options", {{"menu", text["rid"]}}}}},
             {"tray|new", {{"options", {{"tooltip", huge_text}}}}},
             {"tray|new", {{"options", {{"showMenuOnLeftClick", "no"}}}}},
             {"tray|set_visible", {{"rid", menu["rid"]}, {"visible", true}}},
             {"tray|remove_by_id", {{"id", "never-made"}}},
             {"tray|get_by_id", json::object()},
         }) {
        auto result = call(operation, args);
        EXPECT_FALSE(result) << operation << " " << args.dump() << " answered "
                             << (result ? result->dump() : "");
        // error() may be read only from a failure, and a call that was answered has already been
        // recorded above.
        if (!result) {
            EXPECT_FALSE(result.error().message.empty()) << operation;
        }
    }
    EXPECT_EQ(ok("menu|items", {{"rid", menu["rid"]}}), json::array())
        << "nothing was added by a refused call";
    EXPECT_TRUE(effects.shown.empty());
    // The operation is known but refused. The exact text matters, since call() would report an
    // unhandled name with an error of its own.
    EXPECT_EQ(error("menu|set_as_app_menu", json::object()),
              "plugin:menu|set_as_app_menu is not available on this platform");
}

TEST_F(PageUiTest, TemplateIconsAreAcceptedAndTheIconStillChanges) {
    auto tray = ok("tray|new", json::object());
    auto icon = ok("image|new", {{"rgba", std::vector<int>(4, 0)}, {"width", 1}, {"height", 1}});
    // Sets the picture and the template flag in one call; set_icon_as_template below changes the
    // flag alone.
    ok("tray|set_icon_with_as_template", {{"rid", tray["rid"]}, {"icon", icon["rid"]}, {"asTemplate", true}});
    const auto& shown = effects.shown.at(tray["rid"].get<ResourceId>());
    ASSERT_TRUE(shown.icon);
    EXPECT_EQ(shown.icon->width, 1u);
    EXPECT_TRUE(shown.icon_as_template);
    ok("tray|set_icon_as_template", {{"rid", tray["rid"]}, {"asTemplate", false}});
    ok("tray|set_temp_dir_path", {{"rid", tray["rid"]}, {"path", "/tmp"}});
    ok("tray|set_title", {{"rid", tray["rid"]}, {"title", "Quorvane"}});
    ok("tray|set_show_menu_on_left_click", {{"rid", tray["rid"]}, {"onLeft", false}});
    // Looked up again after the changes instead of relying on the earlier reference, since an
    // update may replace the recorded entry.
    const auto& changed = effects.shown.at(tray["rid"].get<ResourceId>());
    EXPECT_FALSE(changed.icon_as_template);
    EXPECT_EQ(changed.temp_dir_path, std::optional<std::string>("/tmp"));
    EXPECT_EQ(changed.title, std::optional<std::string>("Quorvane"));
    EXPECT_FALSE(changed.menu_on_left_click);
    ok("tray|set_temp_dir_path", {{"rid", tray["rid"]}, {"path", nullptr}});
    ok("tray|set_title", {{"rid", tray["rid"]}, {"title", nullptr}});
    EXPECT_EQ(effects.shown.at(tray["rid"].get<ResourceId>()).temp_dir_path, std::nullopt);
    EXPECT_EQ(effects.shown.at(tray["rid"].get<ResourceId>()).title, std::nullopt);
}

TEST_F(PageUiTest, OtherGroupsAreNotHandledHere) {
    // The outer result is empty for an unknown group and equally for an unknown operation in a
    // known group. That differs from a handled call that fails, which holds an error.
    EXPECT_FALSE(ui.run("store", "get", main_page, PageArguments(json::object())).has_value());
    EXPECT_FALSE(ui.run("menu", "explode", main_page, PageArguments(json::object())).has_value());
}

// Items the shell names by resource id and ids the page chose never meet,
// and an id names one thing of the page.
TEST_F(PageUiTest, IdsAreUniquePerPage) {
    auto first = item("A");
    // If the first item has rid 1, next is 3: the second item, with rid 2, is given the id "3",
    // and the third gets rid 3 itself.
    const auto next = first["rid"].get<ResourceId>() + 2;
    // The page picks the number the next-but-one resource will have.
    auto chosen = item("B", std::to_string(next));
    auto unnamed = item("C");
    // The rest of the test rests on rids being handed out one after another, so it stops here if
    // they are not.
    ASSERT_EQ(unnamed["rid"].get<ResourceId>(), next);
    // In that example the ids are "rid:3" and "3". The prefix keeps them apart, and the lookup of
    // "3" below must find the chosen item and not the one whose rid is 3.
    EXPECT_NE(unnamed["id"], chosen["id"]);
    auto menu = ok("menu|new", {{"kind", "Menu"},
                                {"options", {{"items", {first["rid"], chosen["rid"], unnamed["rid"]}}}}});
    EXPECT_EQ(ok("menu|get", {{"rid", menu["rid"]}, {"id", std::to_string(next)}})["rid"], chosen["rid"]);

    struct Case {
        const char* operation;
        json options;
        std::string refusal;  // empty: accepted
    };
    const std::string taken = std::to_string(next);
    // The order of the rows matters: the tray that takes "lessons" has to be accepted before the
    // menu item with the same id can be refused, which shows that trays and items share one set of
    // ids. "rid" without the colon and the bare number "17" do not have the reserved form and are
    // accepted.
    for (const auto& c : std::vector<Case>{
             {"menu|new", {{"id", taken}}, "the id " + taken + " already names something of this page"},
             {"tray|new", {{"id", taken}}, "the id " + taken + " already names something of this page"},
             {"menu|new",
              {{"id", "rid:1"}},
              "the id rid:1 has the form of the names the shell gives; choose another"},
             {"tray|new",
              {{"id", unnamed["id"]}},
              "the id " + unnamed["id"].get<std::string>() +
                  " has the form of the names the shell gives; choose another"},
             {"menu|new", {{"id", "rid"}}, ""},
             {"menu|new", {{"id", "17"}}, ""},
             {"tray|new", {{"id", "lessons"}}, ""},
             {"menu|new", {{"id", "lessons"}}, "the id lessons already names something of this page"},
         }) {
        json args{{"options", c.options}};
        // Only menu|new needs a kind; the tray rows go without it.
        if (std::string_view(c.operation) == "menu|new") args["kind"] = "MenuItem";
        auto result = call(c.operation, args);
        if (c.refusal.empty()) {
            EXPECT_TRUE(result) << c.operation << " " << c.options.dump() << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result) << c.operation << " " << c.options.dump();
            EXPECT_EQ(result.error().message, c.refusal);
        }
    }
    EXPECT_TRUE(call("menu|new", {{"kind", "MenuItem"}, {"options", {{"id", taken}}}}, other_page))
        << "another page has ids of its own";
    // Up to this point the id has been refused twice on this page, so only closing its holder can
    // explain why it is accepted next.
    ASSERT_TRUE(ui.close(main_page, chosen["rid"].get<ResourceId>()));
    EXPECT_TRUE(call("menu|new", {{"kind", "MenuItem"}, {"options", {{"id", taken}}}}))
        << "a closed item frees its id";
}

// Records how a menu is shown: each item with the level it is on.
class ShownLevels : public MenuLayout {
public:
    // Items directly in the root are on level 0; an item in a submenu of the root is on level 1.
    void item(const std::shared_ptr<MenuNode>& node) override { items.emplace_back(node->id, level); }
    // The level is raised before it is compared, so deepest counts a submenu even if it holds no
    // items.
    void open_submenu(const std::shared_ptr<MenuNode>&) override { deepest = std::max(deepest, ++level); }
    // Must balance each open_submenu; otherwise items after a submenu would be recorded too deep.
    void close_submenu() override { --level; }
    std::vector<std::pair<std::string, std::size_t>> items;
    std::size_t level = 0;
    std::size_t deepest = 0;
};

// Every menu that is accepted shows whole, down to its deepest item; one
// level more is refused however the page builds it.
TEST_F(PageUiTest, AcceptedMenuDepthIsShownDepth) {
    const std::size_t max_depth = MenuLimits{}.max_depth;
    // Runs one step past the limit, so the last round is the one that must be refused.
    for (std::size_t depth = 1; depth <= max_depth + 1; ++depth) {
        // Built top-down, each link lengthens a chain already hanging from the root; built
        // bottom-up, a finished chain is hung under a new parent. A check that looked only above
        // or only below the link would miss one of the two.
        for (bool top_down : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) +
                         (top_down ? " built top-down" : " built bottom-up"));
            auto root = ok("menu|new", {{"kind", "Menu"}});
            std::vector<json> submenus;
            for (std::size_t level = 0; level < depth; ++level)
                submenus.push_back(ok("menu|new", {{"kind", "Submenu"}, {"options", {{"text", "level"}}}}));
            // The leaves of earlier rounds stay open and ids are unique within a page, so depth
            // and direction are made part of the id.
            auto leaf = item("leaf", "leaf-" + std::to_string(depth) + (top_down ? "-t" : "-b"));
            // Links: root ← sub[0] ← sub[1] ← … ← sub[depth-1] ← leaf.
            std::vector<std::pair<json, json>> links{{root, submenus[0]}};
            for (std::size_t level = 1; level < depth; ++level)
                links.emplace_back(submenus[level - 1], submenus[level]);
            links.emplace_back(submenus.back(), leaf);
            if (!top_down) std::reverse(links.begin(), links.end());
            bool refused = false;
            // A refusal does not end the loop: the remaining links are still tried, so a chain
            // must not get too deep by way of a later link either.
            for (const auto& [menu, child] : links) {
                auto linked = call("menu|append", {{"rid", menu["rid"]}, {"items", {child["rid"]}}});
                if (!linked) {
                    EXPECT_EQ(linked.error().message,
                              "submenus nest at most " + std::to_string(max_depth) + " levels deep");
                    refused = true;
                }
            }
            EXPECT_EQ(refused, depth > max_depth);
            // The popup hands the menu as it would be shown to the recorder, also after a refusal,
            // when the root holds only what was accepted.
            ok("menu|popup", {{"rid", root["rid"]}});
            ASSERT_TRUE(effects.last_popup);
            const auto shown_root = effects.last_popup;
            ShownLevels shown;
            lay_out_menu(*shown_root, MenuLimits{}, shown);
            if (depth <= max_depth) {
                ASSERT_EQ(shown.items.size(), 1u);
                // The root is level 0, submenus[0] level 1 and submenus[depth - 1] level depth,
                // which is where the leaf sits.
                EXPECT_EQ(shown.items[0].second, depth) << "the leaf shows on the deepest level";
            }
            EXPECT_LE(shown.deepest, max_depth);
            EXPECT_LE(nesting_depth(*shown_root), max_depth);
        }
    }
}

// Shown items are counted in every menu that holds the changed one.
TEST_F(PageUiTest, MenusHoldingAChangedSubmenuStayWithinTheShownLimit) {
    auto root = ok("menu|new", {{"kind", "Menu"}});
    auto sub = ok("menu|new", {{"kind", "Submenu"}});
    // The same submenu is appended 100 times, so each item added to it counts 100 times in the
    // root.
    std::vector<json> many(100, sub["rid"]);
    ok("menu|append", {{"rid", root["rid"]}, {"items", many}});
    auto leaf = item("x");
    std::vector<json> leaves(19, leaf["rid"]);
    // The 100 submenu entries and 100 × 19 leaves make 2000 shown items, exactly the limit.
    ok("menu|append", {{"rid", sub["rid"]}, {"items", leaves}});  // the root shows 100 × 20
    // A twentieth leaf would make 100 + 100 × 20 = 2100 in the root, although the submenu it is
    // added to holds only 20 itself.
    EXPECT_EQ(error("menu|append", {{"rid", sub["rid"]}, {"items", {leaf["rid"]}}}),
              "a menu shows at most 2000 items");
    EXPECT_EQ(ok("menu|items", {{"rid", sub["rid"]}}).size(), 19u)
        << "the refused items were taken out again";
}

TEST_F(PageUiTest, WithoutADataFolderImagePathsAreRefused) {
    std::filesystem::create_directories(folder.path() / "icons");
    std::ofstream(folder.path() / "icons" / "tray.png", std::ios::binary) << "PNG-ish";
    // The picture sits right under the working folder, where a path read
    // against no folder at all would find it.
    const auto working_folder = std::filesystem::current_path();
    // The working folder belongs to the whole process, so the old one is kept above and put back
    // at the end for the tests that follow.
    std::filesystem::current_path(folder.path());
    // A missing folder and an empty path must be treated alike, because an empty path joined with
    // "icons/tray.png" is still relative and would be read from the working folder.
    for (const auto& data_folder :
         {std::optional<std::filesystem::path>(), std::optional(std::filesystem::path())}) {
        PageUi without{effects, data_folder, {}};
        auto read =
            without.run("image", "from_path", main_page, PageArguments(json{{"path", "icons/tray.png"}}));
        ASSERT_TRUE(read.has_value());
        ASSERT_FALSE(*read) << "read relative to the working folder";
        EXPECT_EQ(read->error().message,
                  "there is no data folder here, so images cannot be read from a path");
    }
    std::filesystem::current_path(working_folder);
}

// What a document made goes when the next one in its window is committed,
// and the new document cannot reach it.
TEST_F(PageUiTest, ANewDocumentEndsWhatTheOneBeforeMade) {
    // The same window as main_page with another token, as after a navigation.
    const PageDocument next{"main", "c"};
    auto tray = ok("tray|new", {{"options", {{"id", "lessons"}}}});
    auto listed = ok("tray|new", {{"options", {{"id", "elsewhere"}}}}, other_page);
    EXPECT_EQ(effects.shown.size(), 2u);
    // Even before the change is announced, the new token does not reach the old document's tray;
    // window and token both have to match.
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "lessons"}}, next), nullptr) << "not the next document's";
    EXPECT_EQ(error("tray|set_tooltip", {{"rid", tray["rid"]}, {"tooltip", "x"}}, next),
              "no resource with the id " + tray["rid"].dump());
    // Only the old document's resources in this window go. The other page's tray stays shown, and
    // the id "lessons" becomes free for the new document.
    ui.document_replaced("main", "c");
    EXPECT_EQ(effects.shown.size(), 1u);
    EXPECT_EQ(effects.shown.begin()->second.id, "elsewhere");
    EXPECT_EQ(ok("tray|get_by_id", {{"id", "lessons"}}), nullptr);
    EXPECT_TRUE(call("tray|new", {{"options", {{"id", "lessons"}}}}, next)) << "the id is free again";
}

// Closing an image frees nothing while a menu item still shows it, so the
// pictures a page keeps alive stay within its budget.
TEST_F(PageUiTest, PicturesShownByItemsStayInTheBudget) {
    std::vector<json> items;
    // At 1024 × 1024 × 4 bytes a picture takes 4 MiB, so 40 of them would need 160 MiB and the
    // budget must run out before the loop does.
    for (int round = 0; round < 40; ++round) {
        auto image = call("image|from_bytes", {{"bytes", {'B'}}});
        if (!image) {
            EXPECT_NE(image.error().message.find("64 MiB of pictures"), std::string::npos)
                << image.error().message;
            break;
        }
        items.push_back(ok("menu|new", {{"kind", "Icon"}, {"options", {{"icon", (*image)["rid"]}}}}));
        // From here only the menu item keeps the picture alive. If closing the image gave its
        // bytes back to the budget, the loop would not be refused.
        ASSERT_TRUE(ui.close(main_page, (*image)["rid"].get<ResourceId>()));
    }
    // By pixels alone 64 / 4 = 16 pictures would fit; the copies made for showing also count,
    // which leaves room for 15.
    EXPECT_EQ(items.size(), 15u) << "64 MiB hold 15 pictures of 1024 × 1024 with their shown copies";
    ASSERT_FALSE(items.empty());
    // Closing the item drops the last hold on its picture, so one more picture of the same size
    // must fit again.
    ASSERT_TRUE(ui.close(main_page, items.back()["rid"].get<ResourceId>()));
    EXPECT_TRUE(call("image|from_bytes", {{"bytes", {'B'}}})) << "the closed item's picture freed its room";
}

}  // namespace
}  // namespace shell
