#include "window/access/tree.h"

#include <algorithm>
#include <utility>

#include "window/access/accessible.h"
#include "window/access/text_utf8.h"
#include "window/text/utf8.h"
#include "window/toolkit/single_line.h"

namespace vantomel::ui {
namespace {

template <class Items>
auto findItem(Items& items, unsigned id) -> decltype(&items[0]) {
    for (auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// What a screen reader calls the widget: its caption, or for a field and
// the slider the label that opens their row.
std::string captionOf(unsigned label, const std::vector<WidgetRecord>& items) {
    for (const WidgetRecord& other : items) {
        if (label && other.id == label && other.kind == WidgetKind::label) return other.caption;
    }
    return {};
}
std::string nameOf(const WidgetRecord& item, const std::vector<WidgetRecord>& items) {
    if (item.kind != WidgetKind::textInput && item.kind != WidgetKind::slider) return item.caption;
    return captionOf(item.labelledBy, items);
}

}  // namespace

AccessTree::AccessTree(SendAction send)
    : send_(std::move(send)),
      root_(newApplicationAccessible(this)),
      frame_(newFrameAccessible(this)) {
    atk_object_set_name(root_, "vantomel");
    atk_object_set_parent(frame_, root_);
}

const WidgetRecord* AccessTree::item(unsigned id) const {
    return findItem(snapshot_.items, id);
}

int AccessTree::childCount(AtkObject* parent) const {
    if (parent == root_) return 1;
    if (parent == frame_) return static_cast<int>(childrenOf(snapshot_.items, 0).size());
    return static_cast<int>(childrenOf(snapshot_.items, accessibleId(parent)).size());
}

AtkObject* AccessTree::child(AtkObject* parent, int index) const {
    if (parent == root_) return index == 0 ? frame_ : nullptr;
    std::vector<AtkObject*> children =
        childrenOf(snapshot_.items, parent == frame_ ? 0 : accessibleId(parent));
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return children[index];
}

int AccessTree::indexInParent(AtkObject* object) const {
    if (object == root_) return -1;
    if (object == frame_) return 0;
    AtkObject* parent = atk_object_get_parent(object);
    for (int i = 0, n = childCount(parent); i < n; ++i) {
        if (child(parent, i) == object) return i;
    }
    return -1;
}

void AccessTree::retire(unsigned id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;
    AtkObject* object = it->second;
    objects_.erase(it);
    retireAccessible(object);
    g_object_unref(object);
}

std::vector<AtkObject*> AccessTree::childrenOf(const std::vector<WidgetRecord>& items,
                                               unsigned parent) const {
    std::vector<AtkObject*> children;
    for (const WidgetRecord& item : items) {
        if (item.parent == parent) children.push_back(objects_.at(item.id));
    }
    return children;
}

void AccessTree::announceChildren(AtkObject* parent, const std::vector<AtkObject*>& before,
                                  const std::vector<AtkObject*>& after) {
    for (size_t i = before.size(); i-- > 0;) {
        if (std::find(after.begin(), after.end(), before[i]) == after.end()) {
            g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i),
                                  before[i]);
        }
    }
    for (size_t i = 0; i < after.size(); ++i) {
        if (std::find(before.begin(), before.end(), after[i]) == before.end()) {
            g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i), after[i]);
        }
    }
}

// What changed between two texts, in characters: the run between their
// common start and their common end, deleted and then inserted. A typed key
// is one character inserted at the caret, a paste one insert; `whole` tells
// all of the text replaced.
void AccessTree::announceText(AtkObject* object, const std::string& before, const std::string& now,
                              bool whole) {
    if (now == before) return;
    auto codePoints = [](const std::string& text) {
        std::u32string out;
        char32_t c = 0;
        for (std::size_t at = 0; at < text.size(); out += c) at = text::decodeAt(text, at, c);
        return out;
    };
    const std::u32string was = codePoints(before), is = codePoints(now);
    size_t start = 0, end = 0;  // common start, and common end after it
    if (!whole) {
        while (start < was.size() && start < is.size() && was[start] == is[start]) ++start;
        while (end < was.size() - start && end < is.size() - start &&
               was[was.size() - 1 - end] == is[is.size() - 1 - end]) {
            ++end;
        }
    }
    auto emit = [&](const char* signal, const std::string& text, size_t length) {
        if (length == 0) return;
        const std::size_t from = text::byteOffset(text, static_cast<int>(start));
        const std::size_t to = text::byteOffset(text, static_cast<int>(start + length));
        const std::string run = text.substr(from, to - from);
        g_signal_emit_by_name(object, signal, static_cast<gint>(start), static_cast<gint>(length),
                              run.c_str());
    };
    emit("text-remove", before, was.size() - start - end);
    emit("text-insert", now, is.size() - start - end);
}

void AccessTree::send(InputEvent action, bool wholeText) {
    action.sequence = ++actionsSent_;
    // Edits that follow one another (a delete, then an insert) each build on
    // the last, before the window has shown it: the field reads as it will,
    // until a snapshot that shows the edit applied arrives.
    if (action.action == Action::setText) {
        WidgetRecord* field = findItem(snapshot_.items, action.target);
        if (field) {
            std::string now = validUtf8(flattenLineBreaks(action.text));
            announceText(objects_.at(field->id), field->caption, now, wholeText);
            field->caption = now;
            pendingText_[action.target] = {action.sequence, now};
        }
    }
    send_(std::move(action));
}

void AccessTree::announce(AtkObject* object, const WidgetRecord& before, const WidgetRecord& now,
                          bool created) {
    // The focus first: a screen reader that hears of a caret first takes
    // the field for focused without saying so.
    if (now.kind == WidgetKind::menuItem && now.focused != before.focused) {
        atk_object_notify_state_change(object, ATK_STATE_SELECTED, now.focused);
    }
    if (focusable(now.kind) && now.focused != before.focused) {
        atk_object_notify_state_change(object, ATK_STATE_FOCUSED, now.focused);
    }
    if (now.kind == WidgetKind::textInput && !created)
        announceText(object, before.caption, now.caption);
    if (now.kind == WidgetKind::textInput && now.caret >= 0 && now.caret != before.caret) {
        g_signal_emit_by_name(object, "text-caret-moved", now.caret);
    }
    if (now.kind == WidgetKind::textInput &&
        (now.selectionStart != before.selectionStart || now.selectionEnd != before.selectionEnd)) {
        g_signal_emit_by_name(object, "text-selection-changed");
    }
    if (now.kind == WidgetKind::slider && !created && now.value != before.value) {
        g_object_notify(G_OBJECT(object), "accessible-value");
    }
    if (now.kind == WidgetKind::menuButton && now.open != before.open) {
        atk_object_notify_state_change(object, ATK_STATE_EXPANDED, now.open);
    }
    if (now.kind == WidgetKind::toggle && !created && now.checked != before.checked) {
        atk_object_notify_state_change(object, ATK_STATE_CHECKED, now.checked);
    }
}

// A snapshot taken before the window applied an edit still shows the old
// text: the edit stands until one shows it applied.
AccessSnapshot AccessTree::withPendingText(const AccessSnapshot& shown) {
    AccessSnapshot snapshot = shown;
    for (auto it = pendingText_.begin(); it != pendingText_.end();) {
        if (it->second.first <= shown.appliedActions) {
            it = pendingText_.erase(it);
            continue;
        }
        if (WidgetRecord* field = findItem(snapshot.items, it->first)) {
            field->caption = it->second.second;
        }
        ++it;
    }
    return snapshot;
}

void AccessTree::update(const AccessSnapshot& shown) {
    AccessSnapshot next = withPendingText(withValidText(shown));
    if (next == snapshot_) return;
    const AccessSnapshot before = std::exchange(snapshot_, std::move(next));
    const AccessSnapshot& now = snapshot_;
    if (now.title != before.title) atk_object_set_name(frame_, now.title.c_str());

    // New widgets get their objects first, so relations can name them.
    for (const WidgetRecord& item : now.items) {
        if (!objects_.count(item.id)) {
            objects_[item.id] = newAccessible(this, item.kind, item.id);
        }
    }

    // The window first, then what has the focus in it.
    if (now.active != before.active) {
        atk_object_notify_state_change(frame_, ATK_STATE_ACTIVE, now.active);
        g_signal_emit_by_name(frame_, now.active ? "activate" : "deactivate");
    }
    for (const WidgetRecord& item : now.items) {
        AtkObject* object = objects_.at(item.id);
        const WidgetRecord* was = findItem(before.items, item.id);
        if (!was) {
            atk_object_set_parent(object, item.parent ? objects_.at(item.parent) : frame_);
            if (item.labelledBy && objects_.count(item.labelledBy)) {
                atk_object_add_relationship(object, ATK_RELATION_LABELLED_BY,
                                            objects_.at(item.labelledBy));
                atk_object_add_relationship(objects_.at(item.labelledBy), ATK_RELATION_LABEL_FOR,
                                            object);
            }
            if (item.describedBy && objects_.count(item.describedBy)) {
                atk_object_add_relationship(object, ATK_RELATION_DESCRIBED_BY,
                                            objects_.at(item.describedBy));
                atk_object_add_relationship(objects_.at(item.describedBy),
                                            ATK_RELATION_DESCRIPTION_FOR, object);
            }
        }
        std::string name = nameOf(item, now.items);
        const gchar* current = atk_object_get_name(object);
        if (!current || name != current) atk_object_set_name(object, name.c_str());
        // A screen reader speaks a change of the focused widget's description:
        // Start and Stop, described by the status, announce "Running".
        if (item.describedBy || !item.description.empty()) {
            std::string description =
                item.describedBy ? captionOf(item.describedBy, now.items) : item.description;
            const gchar* described = atk_object_get_description(object);
            if (!described || description != described) {
                atk_object_set_description(object, description.c_str());
            }
        }
        announce(object, was ? *was : WidgetRecord{}, item, !was);
        // Back from another window, the focus is told again, as GTK tells it.
        if (was && was->focused && item.focused && now.active && !before.active) {
            atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
        }
    }

    // Widgets gone from the window are retired after their parent has said so.
    announceChildren(frame_, childrenOf(before.items, 0), childrenOf(now.items, 0));
    for (const WidgetRecord& item : now.items) {
        if (item.kind == WidgetKind::menuButton) {
            announceChildren(objects_.at(item.id), childrenOf(before.items, item.id),
                             childrenOf(now.items, item.id));
        }
    }
    for (const WidgetRecord& item : before.items) {
        if (!findItem(now.items, item.id)) retire(item.id);
    }
}

}  // namespace vantomel::ui
