/*
 * Checks how a registry hands out ids for images, menu nodes and tray icons, and who may use or
 * close them afterwards. Each resource is added under a `PageDocument`, a window name plus a
 * document token, and lookups must come from that same page with the right kind. Adding is held to
 * per-page limits on count, picture bytes and trays, and closing gives room back unless a picture
 * is still shown. The last tests end whole documents through `close_others`, which spares one
 * token in the named window and leaves other windows alone.
 */
#include "core/page_resources.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

const PageDocument main_page{"main", "a"};
const PageDocument other_page{"other", "b"};

// Four bytes per pixel, so a side of 4 gives 4 * 4 * 4 = 64 bytes.
std::shared_ptr<const Icon> image(std::uint32_t side) {
    return std::make_shared<const Icon>(Icon{side, side, std::vector<std::uint8_t>(side * side * 4, 0x7f)});
}

std::shared_ptr<MenuNode> node(MenuKind kind) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    return made;
}

// The image is shared as const, so its id is known only from what `add` returns; the item and the
// tray also carry theirs in `rid`.
TEST(PageResources, IdsAreDistinctAndWrittenIntoTheirResources) {
    PageResources resources;
    auto item = node(MenuKind::Text);
    auto tray = std::make_shared<TrayModel>();
    auto a = resources.add(main_page, image(2)).value();
    auto b = resources.add(main_page, item).value();
    auto c = resources.add(main_page, tray).value();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(item->rid, b);
    EXPECT_EQ(tray->rid, c);
}

TEST(PageResources, APageReachesOnlyItsOwnResourcesOfTheRightKind) {
    PageResources resources;
    auto rid = resources.add(main_page, node(MenuKind::Menu)).value();
    struct Case {
        const char* what;
        Result<> outcome;
        std::string message;
    };
    // Drops the value and keeps the error, so that lookups returning different types fit in one
    // table.
    auto as_done = [](auto result) -> Result<> {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    const std::string number = std::to_string(rid);
    for (const auto& c : {
             // Another page's id gets the same text as an id that does not exist, so the answer
             // does not reveal that the resource is there.
             Case{"own menu", as_done(resources.menu(main_page, rid)), ""},
             Case{"own menu as any node", as_done(resources.menu_node(main_page, rid)), ""},
             Case{"another page", as_done(resources.menu(other_page, rid)),
                  "no resource with the id " + number},
             Case{"unknown id", as_done(resources.menu(main_page, rid + 1000)),
                  "no resource with the id " + std::to_string(rid + 1000)},
             Case{"as an image", as_done(resources.image(main_page, rid)),
                  "resource " + number + " is not an image"},
             Case{"as a tray", as_done(resources.tray(main_page, rid)),
                  "resource " + number + " is not a tray icon"},
         }) {
        if (c.message.empty()) {
            EXPECT_TRUE(c.outcome) << c.what;
        } else {
            ASSERT_FALSE(c.outcome) << c.what;
            EXPECT_EQ(c.outcome.error().message, c.message) << c.what;
        }
    }
    // The refused close must leave the resource in place, which the successful close after it
    // proves.
    EXPECT_FALSE(resources.close(other_page, rid)) << "another page cannot close it";
    EXPECT_TRUE(resources.close(main_page, rid));
    EXPECT_FALSE(resources.close(main_page, rid)) << "closed once";
    EXPECT_FALSE(resources.menu(main_page, rid));
}

// The submenu is never added itself; it is reachable only through the menu's children and the
// tray's menu. Closing the item must still empty it, so removal has to go down into nested menus.
TEST(PageResources, ClosingAnItemTakesItOutOfEveryMenuAndTray) {
    PageResources resources;
    auto menu = node(MenuKind::Menu), sub = node(MenuKind::Submenu), item = node(MenuKind::Text);
    sub->children = {item};
    menu->children = {item, sub};
    auto tray = std::make_shared<TrayModel>();
    tray->menu = sub;
    resources.add(main_page, menu).value();
    resources.add(main_page, item).value();
    resources.add(main_page, tray).value();
    ASSERT_TRUE(resources.close(main_page, item->rid));
    ASSERT_EQ(menu->children.size(), 1u);
    EXPECT_EQ(menu->children[0], sub);
    EXPECT_TRUE(sub->children.empty());
}

TEST(PageResources, LimitsCountsImageBytesAndTraysPerPage) {
    // Four resources, 200 picture bytes and one tray per page. The first image costs 128 bytes
    // with its shown copy, so a second would need 256 and is refused, although the count still has
    // room.
    PageResources resources(PageResourceLimits{4, 200, 1});
    EXPECT_TRUE(resources.add(main_page, image(4)));  // 64 bytes and a shown copy of 64
    auto too_big = resources.add(main_page, image(4));
    ASSERT_FALSE(too_big);
    EXPECT_TRUE(resources.add(other_page, image(4))) << "limits are per page";
    auto tray = resources.add(main_page, std::make_shared<TrayModel>());
    ASSERT_TRUE(tray);
    EXPECT_FALSE(resources.add(main_page, std::make_shared<TrayModel>()));
    ASSERT_TRUE(resources.close(main_page, *tray));
    EXPECT_TRUE(resources.add(main_page, std::make_shared<TrayModel>())) << "closing frees room";
    EXPECT_TRUE(resources.add(main_page, node(MenuKind::Text)));
    EXPECT_TRUE(resources.add(main_page, node(MenuKind::Text)));
    // The page now holds the image, the second tray and two text items, which makes four. The
    // refused adds and the closed tray take no place.
    auto fifth = resources.add(main_page, node(MenuKind::Text));
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error().message, "a page holds at most 4 images, menus and tray icons; close some first");
}

// A closing window keeps no document's token.
TEST(PageResources, AClosingWindowTakesEverythingItsPageMadeAndNothingElse) {
    PageResources resources;
    auto tray = std::make_shared<TrayModel>();
    tray->id = "lessons";
    const auto tray_rid = resources.add(main_page, tray).value();
    const auto image_rid = resources.add(main_page, image(1)).value();
    auto kept = resources.add(other_page, node(MenuKind::Menu)).value();
    EXPECT_TRUE(resources.tray_id_taken("lessons"));
    // Whether a tray id is taken is asked without naming a page, but finding the tray by that id
    // works only for the page that owns it.
    EXPECT_EQ(resources.tray_by_id(other_page, "lessons"), nullptr);
    // An empty token matches neither resource's document, so both the tray and the image go.
    auto gone = resources.close_others(main_page.window, "");
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_FALSE(resources.tray(main_page, tray_rid));
    EXPECT_FALSE(resources.image(main_page, image_rid));
    EXPECT_EQ(resources.picture_bytes(main_page), 0u);
    EXPECT_FALSE(resources.tray_id_taken("lessons"));
    EXPECT_TRUE(resources.menu(other_page, kept));
}

TEST(PageResources, PicturesStillShownCountAfterTheirImageIsClosed) {
    const auto one = picture_cost(*image(16));
    // Room for exactly three pictures, measured with `picture_cost` so the limit follows the real
    // cost. The count limit of 64 stays out of reach.
    PageResources resources(PageResourceLimits{64, 3 * one, 8});
    for (int round = 0; round < 3; ++round) {
        auto picture = image(16);
        auto rid = resources.add(main_page, picture).value();
        // The item shares the image's picture and must not be charged again. In the third round
        // two earlier pictures and this one already fill the limit, so counting it twice would
        // need 4 * one.
        auto item = node(MenuKind::Icon);
        item->icon = picture;
        resources.add(main_page, item).value();
        ASSERT_TRUE(resources.close(main_page, rid));
    }
    EXPECT_EQ(resources.picture_bytes(main_page), 3 * one) << "the items still show all three";
    auto fourth = resources.add(main_page, image(16));
    ASSERT_FALSE(fourth) << "closing an image that an item shows frees nothing";
    EXPECT_NE(fourth.error().message.find("counting those its menus and tray icons still show"),
              std::string::npos)
        << fourth.error().message;
    // The pixels take 2,097,152 bytes and the shown copy is capped at 64 by 64, adding 16,384. The
    // copy's share therefore stops growing with the picture.
    EXPECT_EQ(picture_cost(Icon{1024, 512, std::vector<std::uint8_t>(1024u * 512u * 4u)}),
              1024u * 512u * 4u + 64u * 64u * 4u)
        << "a big picture is shown from one small copy";
}

TEST(PageResources, ANewDocumentInTheWindowEndsWhatTheOthersMade) {
    PageResources resources;
    // Same window as `main_page` but another token, as after the window loads a new document.
    const PageDocument next_in_main{"main", "c"};
    auto tray = std::make_shared<TrayModel>();
    tray->id = "lessons";
    const auto tray_rid = resources.add(main_page, tray).value();
    auto kept = resources.add(other_page, node(MenuKind::Menu)).value();
    auto own = resources.add(next_in_main, node(MenuKind::Menu)).value();
    auto gone = resources.close_others("main", "c");
    ASSERT_EQ(gone.size(), 1u);
    // What was closed is handed back to the caller with its kind, so the tray itself can still be
    // reached after its id has stopped working.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<TrayModel>>(gone[0]));
    EXPECT_FALSE(resources.tray(main_page, tray_rid));
    EXPECT_TRUE(resources.menu(other_page, kept)) << "another window's page stays";
    EXPECT_TRUE(resources.menu(next_in_main, own)) << "the new document keeps what it made";
    EXPECT_FALSE(resources.tray_id_taken("lessons"));
}

}  // namespace
}  // namespace shell
