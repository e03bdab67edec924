/*
 * Keeps the images, menu nodes and tray icons that pages make, filed by document and then by
 * resource id. add checks the limits, hands out the id and writes it into nodes and trays; the
 * typed lookups find a resource again and refuse one of another kind. Each lookup but
 * tray_id_taken stays within one document. Closing moves resources out to the caller, and closing
 * a single menu node also takes it out of the document's menus.
 */
#include "core/page_resources.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace shell {
namespace {

// The picture a resource keeps alive itself, if any.
const Icon* picture_of(const PageResource& resource) {
    // Returns a bare pointer that is valid only while the resource holds the picture. It is null
    // for a node or tray without an icon.
    if (const auto* image = std::get_if<std::shared_ptr<const Icon>>(&resource)) return image->get();
    if (const auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) return (*node)->icon.get();
    if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&resource)) return (*tray)->icon.get();
    return nullptr;
}

bool is_tray(const PageResource& resource) {
    return std::holds_alternative<std::shared_ptr<TrayModel>>(resource);
}

}  // namespace

// Counts the stored pixels plus a second copy scaled down to at most shown_picture_side on each
// side. If that side is 16 or more, a 16 × 16 picture costs 1024 + 1024 = 2048 bytes.
std::size_t picture_cost(const Icon& picture) {
    const std::size_t shown_width = std::min(picture.width, shown_picture_side);
    const std::size_t shown_height = std::min(picture.height, shown_picture_side);
    return picture.rgba.size() + shown_width * shown_height * 4;
}

// An id filed by another document gives this same answer, since lookups do not search beyond the
// caller's own.
Error PageResources::unknown(ResourceId rid) {
    return Error{"no resource with the id " + std::to_string(rid)};
}

Error PageResources::not_a(ResourceId rid, std::string_view what) {
    return Error{"resource " + std::to_string(rid) + " is not " + std::string(what)};
}

Result<ResourceId> PageResources::add(const PageDocument& page, PageResource resource) {
    // Creates the document's entry with its first resource; there is no separate step to register
    // a page.
    auto& entry = pages_[page];
    if (entry.resources.size() >= limits_.resources_per_page)
        return fail("a page holds at most " + std::to_string(limits_.resources_per_page) +
                    " images, menus and tray icons; close some first");
    // Measured only when an image is added. The sum includes pictures whose image was closed but
    // which a menu item or tray icon still shows.
    if (const auto* image = std::get_if<std::shared_ptr<const Icon>>(&resource);
        image && picture_bytes(page) + picture_cost(**image) > limits_.picture_bytes_per_page)
        return fail("a page keeps at most " + std::to_string(limits_.picture_bytes_per_page / (1024 * 1024)) +
                    " MiB of pictures, counting those its menus and tray icons still show; close some first");
    if (is_tray(resource) && entry.trays >= limits_.trays_per_page)
        return fail("a page makes at most " + std::to_string(limits_.trays_per_page) + " tray icons");
    // Drawn after the checks, so a refused resource uses up no id.
    const ResourceId rid = next_resource_id();
    // The object has to know its own id because node_summary and the menu operations see the node
    // and not the table.
    if (auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) (*node)->rid = rid;
    if (auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&resource)) (*tray)->rid = rid;
    entry.trays += is_tray(resource) ? 1 : 0;
    entry.resources.emplace(rid, std::move(resource));
    return rid;
}

// The pointer leads into the table and is good only until that resource is closed. The typed
// lookups copy the shared pointer out of it at once.
const PageResource* PageResources::find(const PageDocument& page, ResourceId rid) const {
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return nullptr;
    auto found = found_page->second.resources.find(rid);
    return found == found_page->second.resources.end() ? nullptr : &found->second;
}

Result<std::shared_ptr<const Icon>> PageResources::image(const PageDocument& page, ResourceId rid) const {
    const auto* resource = find(page, rid);
    if (!resource) return std::unexpected(unknown(rid));
    if (const auto* image = std::get_if<std::shared_ptr<const Icon>>(resource)) return *image;
    return std::unexpected(not_a(rid, "an image"));
}

Result<std::shared_ptr<MenuNode>> PageResources::menu_node(const PageDocument& page, ResourceId rid) const {
    const auto* resource = find(page, rid);
    if (!resource) return std::unexpected(unknown(rid));
    if (const auto* node = std::get_if<std::shared_ptr<MenuNode>>(resource)) return *node;
    return std::unexpected(not_a(rid, "a menu or menu item"));
}

// Narrows menu_node to nodes that hold items; an error from menu_node passes through unchanged.
Result<std::shared_ptr<MenuNode>> PageResources::menu(const PageDocument& page, ResourceId rid) const {
    auto node = menu_node(page, rid);
    if (node && !(*node)->holds_items()) return std::unexpected(not_a(rid, "a menu or submenu"));
    return node;
}

Result<std::shared_ptr<TrayModel>> PageResources::tray(const PageDocument& page, ResourceId rid) const {
    const auto* resource = find(page, rid);
    if (!resource) return std::unexpected(unknown(rid));
    if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(resource)) return *tray;
    return std::unexpected(not_a(rid, "a tray icon"));
}

std::shared_ptr<TrayModel> PageResources::tray_by_id(const PageDocument& page, std::string_view id) const {
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return nullptr;
    for (const auto& [rid, resource] : found_page->second.resources) {
        if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&resource); tray && (*tray)->id == id)
            return *tray;
    }
    return nullptr;
}

// Looks through every document, unlike id_in_use, so a tray id counts as taken even when another
// window's page uses it.
bool PageResources::tray_id_taken(std::string_view id) const {
    for (const auto& [page, entry] : pages_)
        if (tray_by_id(page, id)) return true;
    return false;
}

bool PageResources::id_in_use(const PageDocument& page, std::string_view id) const {
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return false;
    return std::ranges::any_of(found_page->second.resources, [&](const auto& entry) {
        if (const auto* node = std::get_if<std::shared_ptr<MenuNode>>(&entry.second))
            return (*node)->id == id;
        if (const auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&entry.second))
            return (*tray)->id == id;
        // Images have no id of their own and so never match.
        return false;
    });
}

std::vector<std::shared_ptr<MenuNode>> PageResources::menus(const PageDocument& page) const {
    std::vector<std::shared_ptr<MenuNode>> found;
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return found;
    for (const auto& [rid, resource] : found_page->second.resources) {
        if (const auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource);
            node && (*node)->holds_items())
            found.push_back(*node);
    }
    return found;
}

// Every item of every menu is itself a resource of the document (a closed
// item leaves all menus), so the resources name every picture still held.
std::size_t PageResources::picture_bytes(const PageDocument& page) const {
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return 0;
    // Pictures are told apart by address. One image also shown by two menu items is three holders
    // but is counted once.
    std::set<const Icon*> counted;
    std::size_t bytes = 0;
    for (const auto& [rid, resource] : found_page->second.resources) {
        const Icon* picture = picture_of(resource);
        if (picture && counted.insert(picture).second) bytes += picture_cost(*picture);
    }
    return bytes;
}

std::optional<PageResource> PageResources::close(const PageDocument& page, ResourceId rid) {
    auto found_page = pages_.find(page);
    if (found_page == pages_.end()) return std::nullopt;
    auto& entry = found_page->second;
    auto found = entry.resources.find(rid);
    if (found == entry.resources.end()) return std::nullopt;
    // Moved out before the erase, which would otherwise destroy it; the caller receives it as the
    // result.
    PageResource resource = std::move(found->second);
    entry.resources.erase(found);
    // The count must follow each close, or a page that closes a tray icon could not make another
    // once it had reached its limit.
    entry.trays -= is_tray(resource) ? 1 : 0;
    // Menus hold their items by shared pointer, so without this a closed item would stay visible
    // and its picture would no longer be counted.
    if (const auto* node = std::get_if<std::shared_ptr<MenuNode>>(&resource)) {
        for (auto& [other_rid, other] : entry.resources) {
            if (auto* menu = std::get_if<std::shared_ptr<MenuNode>>(&other); menu && (*menu)->holds_items())
                remove_everywhere(**menu, node->get());
            // A tray icon can still hold a menu whose own resource is closed. Such a menu is no
            // longer in the table, so it is reached through the tray.
            if (auto* tray = std::get_if<std::shared_ptr<TrayModel>>(&other); tray && (*tray)->menu)
                remove_everywhere(*(*tray)->menu, node->get());
        }
    }
    // Comes last because it ends the life of the entry used above.
    if (entry.resources.empty()) pages_.erase(found_page);
    return resource;
}

std::vector<PageResource> PageResources::close_others(const std::string& window,
                                                      const std::string& kept_token) {
    std::vector<PageResource> closed;
    for (auto found = pages_.begin(); found != pages_.end();) {
        // Keeps other windows and the current document. With "main" showing token b, resources of
        // "main" under token a are closed.
        if (found->first.window != window || found->first.token == kept_token) {
            ++found;
            continue;
        }
        // Items need not be taken out of menus here, because the whole document goes at once.
        for (auto& [rid, resource] : found->second.resources) closed.push_back(std::move(resource));
        // erase returns the next position; advancing the erased iterator would be invalid.
        found = pages_.erase(found);
    }
    return closed;
}

std::vector<PageResource> PageResources::close_everything() {
    std::vector<PageResource> closed;
    for (auto& [page, entry] : pages_)
        for (auto& [rid, resource] : entry.resources) closed.push_back(std::move(resource));
    // The resources were moved out above, so this drops only emptied entries.
    pages_.clear();
    return closed;
}

}  // namespace shell
