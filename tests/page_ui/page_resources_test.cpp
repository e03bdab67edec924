#include "core/page_resources.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

std::shared_ptr<const Icon> image(std::uint32_t side) {
    return std::make_shared<const Icon>(Icon{side, side, std::vector<std::uint8_t>(side * side * 4, 0x7f)});
}

std::shared_ptr<MenuNode> node(MenuKind kind) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    return made;
}

TEST(PageResources, IdsAreDistinctAndWrittenIntoTheirResources) {
    PageResources resources;
    auto item = node(MenuKind::Text);
    auto tray = std::make_shared<TrayModel>();
    auto a = resources.add("main", image(2)).value();
    auto b = resources.add("main", item).value();
    auto c = resources.add("main", tray).value();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(item->rid, b);
    EXPECT_EQ(tray->rid, c);
}

TEST(PageResources, APageReachesOnlyItsOwnResourcesOfTheRightKind) {
    PageResources resources;
    auto rid = resources.add("main", node(MenuKind::Menu)).value();
    struct Case {
        const char* what;
        Result<> outcome;
        std::string message;
    };
    auto as_done = [](auto result) -> Result<> {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    const std::string number = std::to_string(rid);
    for (const auto& c : {
             Case{"own menu", as_done(resources.menu("main", rid)), ""},
             Case{"own menu as any node", as_done(resources.menu_node("main", rid)), ""},
             Case{"another page", as_done(resources.menu("other", rid)), "no resource with the id " + number},
             Case{"unknown id", as_done(resources.menu("main", rid + 1000)),
                  "no resource with the id " + std::to_string(rid + 1000)},
             Case{"as an image", as_done(resources.image("main", rid)),
                  "resource " + number + " is not an image"},
             Case{"as a tray", as_done(resources.tray("main", rid)),
                  "resource " + number + " is not a tray icon"},
         }) {
        if (c.message.empty()) {
            EXPECT_TRUE(c.outcome) << c.what;
        } else {
            ASSERT_FALSE(c.outcome) << c.what;
            EXPECT_EQ(c.outcome.error().message, c.message) << c.what;
        }
    }
    EXPECT_FALSE(resources.close("other", rid)) << "another page cannot close it";
    EXPECT_TRUE(resources.close("main", rid));
    EXPECT_FALSE(resources.close("main", rid)) << "closed once";
    EXPECT_FALSE(resources.menu("main", rid));
}

TEST(PageResources, ClosingAnItemTakesItOutOfEveryMenuAndTray) {
    PageResources resources;
    auto menu = node(MenuKind::Menu), sub = node(MenuKind::Submenu), item = node(MenuKind::Text);
    sub->children = {item};
    menu->children = {item, sub};
    auto tray = std::make_shared<TrayModel>();
    tray->menu = sub;
    resources.add("main", menu).value();
    resources.add("main", item).value();
    resources.add("main", tray).value();
    ASSERT_TRUE(resources.close("main", item->rid));
    ASSERT_EQ(menu->children.size(), 1u);
    EXPECT_EQ(menu->children[0], sub);
    EXPECT_TRUE(sub->children.empty());
}

TEST(PageResources, LimitsCountsImageBytesAndTraysPerPage) {
    PageResources resources(PageResourceLimits{4, 100, 1});
    EXPECT_TRUE(resources.add("main", image(4)));  // 64 bytes
    auto too_big = resources.add("main", image(4));
    ASSERT_FALSE(too_big);
    EXPECT_TRUE(resources.add("other", image(4))) << "limits are per page";
    auto tray = resources.add("main", std::make_shared<TrayModel>());
    ASSERT_TRUE(tray);
    EXPECT_FALSE(resources.add("main", std::make_shared<TrayModel>()));
    ASSERT_TRUE(resources.close("main", *tray));
    EXPECT_TRUE(resources.add("main", std::make_shared<TrayModel>())) << "closing frees room";
    EXPECT_TRUE(resources.add("main", node(MenuKind::Text)));
    EXPECT_TRUE(resources.add("main", node(MenuKind::Text)));
    auto fifth = resources.add("main", node(MenuKind::Text));
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error().message, "a page holds at most 4 images, menus and tray icons; close some first");
}

TEST(PageResources, APageThatGoesTakesEverythingItMadeAndNothingElse) {
    PageResources resources;
    auto tray = std::make_shared<TrayModel>();
    tray->id = "lessons";
    resources.add("main", tray).value();
    resources.add("main", image(1)).value();
    auto kept = resources.add("other", node(MenuKind::Menu)).value();
    EXPECT_TRUE(resources.tray_id_taken("lessons"));
    EXPECT_EQ(resources.tray_by_id("other", "lessons"), nullptr);
    auto gone = resources.close_all("main");
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(resources.count("main"), 0u);
    EXPECT_FALSE(resources.tray_id_taken("lessons"));
    EXPECT_TRUE(resources.menu("other", kept));
}

}  // namespace
}  // namespace shell
