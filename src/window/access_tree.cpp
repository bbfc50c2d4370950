/*
 * Keeps ATK objects in step with snapshots of a window and emits the signals that screen readers
 * listen for. update() lays unconfirmed text edits over the incoming snapshot, creates objects and
 * rebuilds the child lists, and only then announces changes and retires what has gone, so a
 * listener that asks for children during a signal gets the new lists. send() goes the other way:
 * it numbers an action, applies a text edit to the local records at once and passes the action on.
 * That number is later measured against a snapshot's appliedActions.
 */
#include "window/access_tree.h"

#include <algorithm>

#include "window/access_objects.h"
#include "window/single_line.h"

namespace vantomel::ui {
namespace {

using NoChildren = std::vector<AtkObject*>;

glong characterCount(const std::string& text) {
    // ATK counts text in characters, not bytes: "é" is two bytes in UTF-8 but counts as 1.
    return g_utf8_strlen(text.c_str(), -1);
}

// What a screen reader calls the widget: its caption, or for a field and
// the slider the label that opens their row.
std::string captionOf(unsigned label, const std::vector<ItemRect>& items) {
    for (const ItemRect& other : items) {
        // Id 0 means no label, so it matches nothing. The kind is checked too: an id that belongs
        // to another sort of widget gives an empty string.
        if (label && other.id == label && other.kind == "label") return other.caption;
    }
    return {};
}
std::string nameOf(const ItemRect& item, const std::vector<ItemRect>& items) {
    if (item.kind != "textInput" && item.kind != "slider") return item.caption;
    return captionOf(item.labelledBy, items);
}

}  // namespace

AccessTree::AccessTree(SendAction send)
    : send_(std::move(send)),
      root_(newAccessible(this, AccessKind::application, 0)),
      frame_(newAccessible(this, AccessKind::frame, 0)) {
    atk_object_set_name(root_, "vantomel");
    atk_object_set_parent(frame_, root_);
}

// The pointer leads into nodes_, so it must not be kept past a retire() of that id. An unknown id
// gives null.
const ItemRect* AccessTree::item(unsigned id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second.item;
}

int AccessTree::childCount(AtkObject* parent) const {
    if (parent == root_) return 1;
    if (parent == frame_) return static_cast<int>(frameChildren_.size());
    // Only menu buttons have an entry here; other widgets count as childless.
    auto it = menuChildren_.find(accessibleId(parent));
    return it == menuChildren_.end() ? 0 : static_cast<int>(it->second.size());
}

AtkObject* AccessTree::child(AtkObject* parent, int index) const {
    const std::vector<AtkObject*>* children = nullptr;
    // Gives the root's single child the same shape as the other lists, so one bounds check below
    // covers all three cases.
    std::vector<AtkObject*> frameOnly{frame_};
    if (parent == root_) {
        children = &frameOnly;
    } else if (parent == frame_) {
        children = &frameChildren_;
    } else if (auto it = menuChildren_.find(accessibleId(parent)); it != menuChildren_.end()) {
        children = &it->second;
    }
    if (!children || index < 0 || index >= static_cast<int>(children->size())) return nullptr;
    return (*children)[index];
}

int AccessTree::indexInParent(AtkObject* object) const {
    if (object == root_) return -1;
    if (object == frame_) return 0;
    // Relies on the parent that update() sets when it creates the object. An object that is not in
    // its parent's current list gives -1.
    AtkObject* parent = atk_object_get_parent(object);
    for (int i = 0, n = childCount(parent); i < n; ++i) {
        if (child(parent, i) == object) return i;
    }
    return -1;
}

AtkObject* AccessTree::objectFor(const ItemRect& item) {
    auto it = nodes_.find(item.id);
    // The stored record is left as it was, because update() still needs it as the "before" side of
    // its comparison.
    if (it != nodes_.end() && it->second.item.kind == item.kind) return it->second.object;
    if (it != nodes_.end()) retire(item.id);
    Node node;
    node.object = newAccessible(this, accessKindOf(item), item.id);
    node.item = item;
    nodes_.emplace(item.id, node);
    return node.object;
}

void AccessTree::retire(unsigned id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    AtkObject* object = it->second.object;
    // The entries go first, so item() already answers null for this id when the object is told it
    // is defunct. The unref then drops the tree's own reference.
    nodes_.erase(it);
    menuChildren_.erase(id);
    retireAccessible(object);
    g_object_unref(object);
}

std::vector<AtkObject*> AccessTree::childrenOf(const std::vector<ItemRect>& items,
                                               unsigned parent) const {
    std::vector<AtkObject*> children;
    for (const ItemRect& item : items) {
        // Each item must have been through objectFor() already, since at() throws for an unknown
        // id. The order of the items becomes the child index.
        if (item.parent == parent) children.push_back(nodes_.at(item.id).object);
    }
    return children;
}

void AccessTree::announceChildren(AtkObject* parent, const std::vector<AtkObject*>& before,
                                  const std::vector<AtkObject*>& after) {
    // Removals run from the back so that each index still holds when it is announced: going from
    // A, B, C to A emits 2 for C, then 1 for B. Additions run forwards for the same reason. A
    // child in both lists emits nothing, even if its place changed.
    for (size_t i = before.size(); i-- > 0;) {
        if (std::find(after.begin(), after.end(), before[i]) == after.end()) {
            g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i),
                                  before[i]);
        }
    }
    for (size_t i = 0; i < after.size(); ++i) {
        if (std::find(before.begin(), before.end(), after[i]) == before.end()) {
            g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i),
                                  after[i]);
        }
    }
}

void AccessTree::announceText(AtkObject* object, const std::string& before,
                              const std::string& now) {
    if (now == before) return;
    // The whole text is replaced, not just the part that differs: "ab" becoming "abc" emits a
    // removal of 2 characters at 0, then an insertion of 3 at 0.
    g_signal_emit_by_name(object, "text-remove", 0, static_cast<gint>(characterCount(before)),
                          before.c_str());
    g_signal_emit_by_name(object, "text-insert", 0, static_cast<gint>(characterCount(now)),
                          now.c_str());
}

void AccessTree::send(InputEvent action) {
    action.sequence = ++actionsSent_;
    // Edits that follow one another (a delete, then an insert) each build on
    // the last, before the window has shown it: the field reads as it will,
    // until a snapshot that shows the edit applied arrives.
    if (action.action == Action::setText) {
        auto it = nodes_.find(action.target);
        if (it != nodes_.end()) {
            std::string now = flattenLineBreaks(action.text);
            announceText(it->second.object, it->second.item.caption, now);
            // The node and the snapshot must both take the new text. The node's caption is the
            // "before" of the next announcement, and the snapshot is what update() compares to
            // decide whether anything changed.
            it->second.item.caption = now;
            for (ItemRect& item : snapshot_.items) {
                if (item.id == action.target) item.caption = now;
            }
            // One entry per field: a later edit replaces the earlier one, so the field waits for
            // the newest action number.
            pendingText_[action.target] = {action.sequence, now};
        }
    }
    send_(std::move(action));
}

void AccessTree::announce(Node& node, const ItemRect& before, bool created) {
    AtkObject* object = node.object;
    const ItemRect& now = node.item;
    // The focus first: a screen reader that hears of a caret first takes
    // the field for focused without saying so.
    if (now.kind != "menuItem" && now.kind != "label" && now.focused != before.focused) {
        atk_object_notify_state_change(object, ATK_STATE_FOCUSED, now.focused);
    }
    // A new field's text is its starting state, not an edit, so only a field that already existed
    // announces it. The slider's value below follows the same rule.
    if (now.kind == "textInput" && !created) announceText(object, before.caption, now.caption);
    if (now.kind == "textInput" && now.caret >= 0 && now.caret != before.caret) {
        g_signal_emit_by_name(object, "text-caret-moved", now.caret);
    }
    if (now.kind == "slider" && !created && now.value != before.value) {
        g_object_notify(G_OBJECT(object), "accessible-value");
    }
    if (now.kind == "menuButton" && now.open != before.open) {
        atk_object_notify_state_change(object, ATK_STATE_EXPANDED, now.open);
    }
    if (now.kind == "menuItem" && now.focused != before.focused) {
        atk_object_notify_state_change(object, ATK_STATE_SELECTED, now.focused);
    }
}

void AccessTree::update(const AccessSnapshot& shown) {
    // A snapshot taken before the window applied an edit still shows the
    // old text: the edit stands until one shows it applied.
    AccessSnapshot snapshot = shown;
    for (auto it = pendingText_.begin(); it != pendingText_.end();) {
        // With an edit sent as action 5, a snapshot that has applied 4 still gets the pending text
        // laid over it; one that has applied 5 or more drops the entry and shows its own text.
        if (it->second.first <= shown.appliedActions) {
            it = pendingText_.erase(it);
            continue;
        }
        for (ItemRect& item : snapshot.items) {
            if (item.id == it->first) item.caption = it->second.second;
        }
        ++it;
    }
    // Compared after the pending text is laid over, so a snapshot that is merely behind on an edit
    // does not count as a change.
    if (snapshot == snapshot_) return;
    // Kept aside because snapshot_.active is overwritten before the activation signals are
    // decided.
    const bool wasActive = snapshot_.active;
    if (snapshot.title != snapshot_.title) atk_object_set_name(frame_, snapshot.title.c_str());
    snapshot_.title = snapshot.title;
    snapshot_.x = snapshot.x, snapshot_.y = snapshot.y;
    snapshot_.width = snapshot.width, snapshot_.height = snapshot.height;
    snapshot_.pixelsPerUnit = snapshot.pixelsPerUnit;

    // Widgets gone from the window are retired after their parent has
    // said so; new ones are created first, so relations can name them.
    std::vector<unsigned> gone;
    for (const auto& [id, node] : nodes_) {
        bool present = std::any_of(snapshot.items.begin(), snapshot.items.end(),
                                   [id = id](const ItemRect& i) { return i.id == id; });
        if (!present) gone.push_back(id);
    }
    std::vector<unsigned> created;
    for (const ItemRect& item : snapshot.items) {
        auto it = nodes_.find(item.id);
        // Must be tested before objectFor(), which adds the node and would make a new widget look
        // like an old one.
        if (it == nodes_.end() || it->second.item.kind != item.kind) created.push_back(item.id);
        objectFor(item);
    }

    std::vector<AtkObject*> oldFrameChildren = frameChildren_;
    auto oldMenus = menuChildren_;
    frameChildren_ = childrenOf(snapshot.items, 0);
    menuChildren_.clear();
    for (const ItemRect& item : snapshot.items) {
        // A menu button without items still gets an empty list. The announcing loop at the end
        // walks these entries, so this is how a menu that closes has its items reported as
        // removed.
        if (item.kind == "menuButton") menuChildren_[item.id] = childrenOf(snapshot.items, item.id);
    }
    snapshot_.items = snapshot.items;
    snapshot_.active = snapshot.active;
    snapshot_.appliedActions = snapshot.appliedActions;

    // The window first, then what has the focus in it.
    if (snapshot.active != wasActive) {
        atk_object_notify_state_change(frame_, ATK_STATE_ACTIVE, snapshot.active);
        g_signal_emit_by_name(frame_, snapshot.active ? "activate" : "deactivate");
    }
    for (const ItemRect& item : snapshot.items) {
        Node& node = nodes_.at(item.id);
        // Copied before the record is overwritten, since announce() needs both states. For a new
        // widget the node already holds the current record, so this copy shows no difference.
        ItemRect old = node.item;
        node.item = item;
        const bool isNew = std::find(created.begin(), created.end(), item.id) != created.end();
        AtkObject* parent = item.parent ? nodes_.at(item.parent).object : frame_;
        if (isNew) {
            atk_object_set_parent(node.object, parent);
            // Relations are added once, at creation, and in both directions, so a reader can go
            // from field to label or back. All objects of the snapshot exist by now, so a label
            // may come after its field in the list.
            if (item.labelledBy && nodes_.count(item.labelledBy)) {
                atk_object_add_relationship(node.object, ATK_RELATION_LABELLED_BY,
                                            nodes_.at(item.labelledBy).object);
                atk_object_add_relationship(nodes_.at(item.labelledBy).object,
                                            ATK_RELATION_LABEL_FOR, node.object);
            }
            if (item.describedBy && nodes_.count(item.describedBy)) {
                atk_object_add_relationship(node.object, ATK_RELATION_DESCRIBED_BY,
                                            nodes_.at(item.describedBy).object);
                atk_object_add_relationship(nodes_.at(item.describedBy).object,
                                            ATK_RELATION_DESCRIPTION_FOR, node.object);
            }
        }
        std::string name = nameOf(item, snapshot.items);
        const gchar* current = atk_object_get_name(node.object);
        // Setting a name makes ATK notify its listeners, so an unchanged one is left alone. A name
        // never set reads as null and must not be compared.
        if (!current || name != current) atk_object_set_name(node.object, name.c_str());
        // A screen reader speaks a change of the focused widget's description:
        // Start and Stop, described by the status, announce "Running".
        if (item.describedBy) {
            std::string description = captionOf(item.describedBy, snapshot.items);
            const gchar* was = atk_object_get_description(node.object);
            if (!was || description != was) {
                atk_object_set_description(node.object, description.c_str());
            }
        }
        // A new widget is compared with a blank record, so a focus or caret it starts with is
        // announced as a change.
        announce(node, isNew ? ItemRect{} : old, isNew);
    }

    announceChildren(frame_, oldFrameChildren, frameChildren_);
    for (const auto& [id, children] : menuChildren_) {
        auto old = oldMenus.find(id);
        // A button that had no list before is compared with an empty one, so all its items are
        // announced as added.
        announceChildren(nodes_.at(id).object, old != oldMenus.end() ? old->second : NoChildren{},
                         children);
    }
    // Last, because the removal signals above still pass these objects to listeners.
    for (unsigned id : gone) retire(id);

}

}  // namespace vantomel::ui
