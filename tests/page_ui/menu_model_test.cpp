/*
 * Builds small menus from shared nodes and checks how items are inserted, found, counted and
 * removed. Nodes are held by shared pointers and compared by identity, so one submenu can hang in
 * several places and a menu is a graph rather than a tree. Most tests grow it through
 * insert_items, which checks the limits passed with each call and reports a refusal by its result.
 * Lookups, counts and removals then run on the finished structure, and they must cope with shared
 * nodes without visiting each path.
 */
#include "core/menu_model.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace shell {
namespace {

// The id may stay empty; tests that look items up by id set one.
std::shared_ptr<MenuNode> node(MenuKind kind, std::string id = {}) {
    auto made = std::make_shared<MenuNode>();
    made->kind = kind;
    made->id = std::move(id);
    return made;
}

TEST(MenuModel, InsertsAtTheStartTheEndAndBetween) {
    auto menu = node(MenuKind::Menu);
    auto a = node(MenuKind::Text, "a"), b = node(MenuKind::Text, "b"), c = node(MenuKind::Text, "c");
    MenuLimits limits;
    ASSERT_TRUE(insert_items(*menu, 0, {a}, limits));
    ASSERT_TRUE(insert_items(*menu, 1, {c}, limits));
    // The position is the index the new item takes, so inserting b at 1 moves c to 2. A position
    // equal to the size appends, so with three items 3 would still be valid and 4 is past the end.
    ASSERT_TRUE(insert_items(*menu, 1, {b}, limits));
    ASSERT_EQ(menu->children.size(), 3u);
    EXPECT_EQ(menu->children[0], a);
    EXPECT_EQ(menu->children[1], b);
    EXPECT_EQ(menu->children[2], c);
    EXPECT_FALSE(insert_items(*menu, 4, {node(MenuKind::Text)}, limits)) << "past the end";
    EXPECT_EQ(menu->children.size(), 3u);
}

TEST(MenuModel, RefusesMenusInsideThemselves) {
    MenuLimits limits;
    auto outer = node(MenuKind::Submenu), inner = node(MenuKind::Submenu), deepest = node(MenuKind::Submenu);
    ASSERT_TRUE(insert_items(*outer, 0, {inner}, limits));
    ASSERT_TRUE(insert_items(*inner, 0, {deepest}, limits));
    EXPECT_FALSE(insert_items(*outer, 0, {outer}, limits)) << "itself";
    // The chain is outer, inner, deepest. Putting outer into deepest would close a loop: a plain
    // walk down would not end, and the shared pointers would keep one another alive.
    EXPECT_FALSE(insert_items(*deepest, 0, {outer}, limits)) << "an ancestor, two levels up";
    EXPECT_TRUE(deepest->children.empty());
    auto menu = node(MenuKind::Menu);
    EXPECT_FALSE(insert_items(*outer, 0, {menu}, limits)) << "a top-level menu is not an item";
    EXPECT_FALSE(insert_items(*node(MenuKind::Text), 0, {node(MenuKind::Text)}, limits))
        << "a plain item holds none";
}

TEST(MenuModel, LimitsChildrenNestingAndItemsShown) {
    MenuLimits limits;
    limits.max_children = 3;
    limits.max_depth = 2;
    limits.max_shown_items = 20;
    auto menu = node(MenuKind::Menu);
    // Four items against a limit of 3 are refused as a whole; the first three are not kept.
    EXPECT_FALSE(insert_items(
        *menu, 0, {node(MenuKind::Text), node(MenuKind::Text), node(MenuKind::Text), node(MenuKind::Text)},
        limits));
    EXPECT_TRUE(menu->children.empty()) << "a refused insert changes nothing";

    auto level1 = node(MenuKind::Submenu), level2 = node(MenuKind::Submenu), level3 = node(MenuKind::Submenu);
    ASSERT_TRUE(insert_items(*level2, 0, {level3}, limits));
    // Depth counts the submenus below the receiving node. Here level1 has two below it, which the
    // limit allows; adding level1 to the menu would make three.
    ASSERT_TRUE(insert_items(*level1, 0, {level2}, limits));
    EXPECT_FALSE(insert_items(*menu, 0, {level1}, limits)) << "three levels of submenus";

    // One submenu shared three times at each of two levels: 3 + 3*3 + ... shown items.
    auto leafy = node(MenuKind::Submenu);
    ASSERT_TRUE(
        insert_items(*leafy, 0, {node(MenuKind::Text), node(MenuKind::Text), node(MenuKind::Text)}, limits));
    auto wide = node(MenuKind::Submenu);
    // Each place a submenu appears counts: three entries for leafy plus three texts under each.
    ASSERT_TRUE(insert_items(*wide, 0, {leafy, leafy, leafy}, limits));  // 3 + 9 = 12 shown
    auto top = node(MenuKind::Menu);
    ASSERT_TRUE(insert_items(*top, 0, {wide}, limits));  // 13
    // The shared node counts again in full, 13 + 13 = 26 against 20. Two children and two levels
    // are within the other limits, so the item count alone refuses it.
    EXPECT_FALSE(insert_items(*top, 1, {wide}, limits)) << "26 shown items";
    // The cap is far above the total, so this is the true count, and it shows that the refused
    // insert added nothing.
    EXPECT_EQ(shown_items(*top, 1000), 13u);
}

TEST(MenuModel, SharedSubmenusDoNotBlowUpTheWalks) {
    // 40 levels, each holding the next twice: 2^40 paths if walked naively.
    auto bottom = node(MenuKind::Submenu, "bottom");
    auto current = bottom;
    for (int level = 0; level < 40; ++level) {
        auto above = node(MenuKind::Submenu);
        // Children are set directly because insert_items would refuse a structure this deep.
        above->children = {current, current};
        current = above;
    }
    // The bottom node adds no level of its own, so 40 links give 40.
    EXPECT_EQ(nesting_depth(*current), 40u);
    EXPECT_TRUE(reaches(*current, bottom.get()));
    // Searching for an absent node cannot stop early, so this call shows that shared nodes are not
    // walked again for each path.
    EXPECT_FALSE(reaches(*current, node(MenuKind::Text).get()));
    EXPECT_EQ(find_item(*current, "bottom"), bottom);
    EXPECT_EQ(find_item(*current, "nowhere"), nullptr);
    // The full count would be 2^41 - 2, since each level shows two entries plus twice what lies
    // below.
    EXPECT_EQ(shown_items(*current, 5000), 5000u) << "counting stops at the cap";
    EXPECT_FALSE(insert_items(*node(MenuKind::Menu), 0, {current}, MenuLimits{})) << "too deep and too many";
}

TEST(MenuModel, RemovesByItemPositionAndEverywhere) {
    MenuLimits limits;
    auto menu = node(MenuKind::Menu), sub = node(MenuKind::Submenu);
    auto shared = node(MenuKind::Text, "shared"), other = node(MenuKind::Text, "other");
    ASSERT_TRUE(insert_items(*sub, 0, {shared, other}, limits));
    // The shared item now sits both in the menu and in its submenu, which is what sets
    // remove_everywhere apart from removing one direct item.
    ASSERT_TRUE(insert_items(*menu, 0, {shared, sub}, limits));
    EXPECT_EQ(find_item(*menu, "other"), other);
    EXPECT_EQ(remove_item_at(*menu, 5), nullptr);
    // find_item reached this item inside the submenu, but remove_item looks at the menu's own
    // children and reports that it removed nothing.
    EXPECT_FALSE(remove_item(*menu, other.get())) << "only direct items";
    remove_everywhere(*menu, shared.get());
    ASSERT_EQ(menu->children.size(), 1u);
    ASSERT_EQ(sub->children.size(), 1u);
    EXPECT_EQ(sub->children[0], other);
    // The removed node is handed back, so a caller can still use it; a position past the end gives
    // null instead.
    EXPECT_EQ(remove_item_at(*menu, 0), sub);
    EXPECT_TRUE(menu->children.empty());
}

TEST(MenuModel, ParsesKindsAndPredefinedItems) {
    struct Case {
        const char* name;
        bool known;
    };
    // Names must match exactly, including case, and a known one must survive the trip to a kind
    // and back.
    for (auto [name, known] : {Case{"Menu", true}, Case{"Submenu", true}, Case{"MenuItem", true},
                               Case{"Check", true}, Case{"Icon", true}, Case{"Predefined", true},
                               Case{"menu", false}, Case{"", false}, Case{"Separator", false}}) {
        EXPECT_EQ(parse_menu_kind(name).has_value(), known) << name;
        if (known) {
            EXPECT_EQ(kind_name(*parse_menu_kind(name)), name);
        }
    }
    EXPECT_EQ(parse_predefined_item("Copy").value(), PredefinedItem::Copy);
    EXPECT_EQ(default_text(PredefinedItem::Paste), "Вставить");
    auto quit = parse_predefined_item("Quit");
    ASSERT_FALSE(quit);
    // Quit is recognised but refused with a text of its own, so a page can tell it from a misspelt
    // name.
    EXPECT_EQ(quit.error().message, "the predefined item Quit is not available in page menus");
    EXPECT_EQ(parse_predefined_item("Explode").error().message, "unknown predefined item \"Explode\"");
}

}  // namespace
}  // namespace shell
