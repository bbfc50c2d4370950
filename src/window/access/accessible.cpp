/*
 * Defines the GObject classes by which ATK sees the application, its window and its widgets. An
 * object holds just a model pointer, an id and a kind; children, states and records are looked up
 * in the AccessModel at each call. Subclasses add the ATK interfaces that suit a kind, and
 * requests go back to the model through sendAction as input events. Others may hold a reference to
 * an object longer than its widget lasts, so retireAccessible cuts it off from the model, and the
 * functions here check for that.
 */
#include "window/access/accessible.h"

#include <string>
#include <utility>

#include "window/access/accessible_base.h"

namespace vantomel::ui {
namespace {

// ---- The base: every object knows its model and its widget's id ----------

struct VantomelAccessible {
    // Must stay first: GObject casts between a type and its parent on the same address.
    AtkObject parent;
    // Borrowed, with no reference taken, so an object must be retired before its model goes.
    AccessModel* model;  // null once retired
    unsigned id;
    WidgetKind kind;  // the application and the frame: label, and unfocusable
};
// Adds no virtual functions of its own; it exists because GObject wants a class struct for the
// type, the parent's first.
struct VantomelAccessibleClass {
    AtkObjectClass parentClass;
};

// Declared ahead of its definition because the cast macro and self() use it.
GType vantomel_accessible_get_type();
#define VANTOMEL_ACCESSIBLE(o) \
    (G_TYPE_CHECK_INSTANCE_CAST((o), vantomel_accessible_get_type(), VantomelAccessible))

// Also provides vantomel_accessible_parent_class, through which refStateSet calls ATK's own
// version.
G_DEFINE_TYPE(VantomelAccessible, vantomel_accessible, ATK_TYPE_OBJECT)

VantomelAccessible* self(gpointer object) {
    return VANTOMEL_ACCESSIBLE(object);
}

}  // namespace

// Null for a retired object and also when the model has no record for the id, so callers check the
// result each time.
const WidgetRecord* itemOf(gpointer object) {
    VantomelAccessible* a = self(object);
    return a->model ? a->model->item(a->id) : nullptr;
}

// Points into the model: use it within the call and do not keep it.
const AccessSnapshot* snapshotOf(gpointer object) {
    VantomelAccessible* a = self(object);
    return a->model ? &a->model->snapshot() : nullptr;
}

namespace {

gint nChildren(AtkObject* object) {
    VantomelAccessible* a = self(object);
    return a->model ? a->model->childCount(object) : 0;
}

AtkObject* refChild(AtkObject* object, gint index) {
    VantomelAccessible* a = self(object);
    AtkObject* child = a->model ? a->model->child(object, index) : nullptr;
    // ATK's caller owns what ref_child returns and will unref it, so it gets a reference of its
    // own beside the model's.
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint indexInParent(AtkObject* object) {
    VantomelAccessible* a = self(object);
    // ATK takes -1 for an object without a parent.
    return a->model ? a->model->indexInParent(object) : -1;
}

AtkStateSet* refStateSet(AtkObject* object) {
    // The parent's set is the base, and the caller owns it; the states below are added to it.
    AtkStateSet* set = ATK_OBJECT_CLASS(vantomel_accessible_parent_class)->ref_state_set(object);
    VantomelAccessible* a = self(object);
    if (!a->model) {
        // A retired object gets nothing but this on top of the base, as there is no model left to
        // ask.
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const AtkRole role = atk_object_get_role(object);
    if (role == ATK_ROLE_APPLICATION) return set;
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    // The frame has no widget record to consult: whether it is active comes from the snapshot as a
    // whole.
    if (role == ATK_ROLE_FRAME) {
        atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
        if (a->model->snapshot().active) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
        return set;
    }
    const WidgetRecord* item = itemOf(object);
    // Not retired yet but without a record: the general states above are all that can be said.
    if (!item) return set;
    // Takes back the two states given above and returns before any of focus.
    if (!item->enabled) {
        atk_state_set_remove_state(set, ATK_STATE_ENABLED);
        atk_state_set_remove_state(set, ATK_STATE_SENSITIVE);
        return set;
    }
    if (focusable(a->kind)) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    // The record's focus counts only for a kind that can take it, so FOCUSED never appears without
    // FOCUSABLE.
    if (item->focused && focusable(a->kind)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    switch (a->kind) {
        case WidgetKind::textInput:
            atk_state_set_add_state(set, ATK_STATE_EDITABLE);
            atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
            break;
        case WidgetKind::menuButton:
            atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
            if (item->open) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
            break;
        case WidgetKind::menuItem:
            atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
            // In a menu the focused item is also the selected one, so one flag gives both states.
            if (item->focused) atk_state_set_add_state(set, ATK_STATE_SELECTED);
            break;
        case WidgetKind::slider: atk_state_set_add_state(set, ATK_STATE_HORIZONTAL); break;
        case WidgetKind::toggle:
            atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
            if (item->checked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
            break;
        default: break;
    }
    return set;
}

// Runs inside g_object_new, before newObject fills the fields in; until then the object counts as
// retired.
void vantomel_accessible_init(VantomelAccessible* a) {
    a->model = nullptr;
    a->id = 0;
    a->kind = WidgetKind::label;
}

void vantomel_accessible_class_init(VantomelAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    // GObject copies the parent's class struct into each subclass, so these four serve the frame
    // and the widgets too.
    atk->get_n_children = nChildren;
    atk->ref_child = refChild;
    atk->get_index_in_parent = indexInParent;
    atk->ref_state_set = refStateSet;
}

}  // namespace

// TRUE means the event was handed to the model, not that the widget has acted on it; FALSE means
// the object is retired or its record is gone. The event finds its widget by id, and wholeText is
// passed on to the model as it came.
gboolean sendAction(gpointer object, Action what, std::string text, double value, bool wholeText) {
    VantomelAccessible* a = self(object);
    if (!itemOf(object)) return FALSE;
    InputEvent action;
    action.kind = InputEvent::Kind::action;
    action.action = what;
    action.target = a->id;
    action.text = std::move(text);
    action.value = value;
    a->model->send(std::move(action), wholeText);
    return TRUE;
}

bool takesFocus(gpointer object) {
    const WidgetRecord* item = itemOf(object);
    // The kind is the object's own and can be read after retirement; the record may be null, so it
    // is tested before its enabled flag.
    return focusable(self(object)->kind) && item && item->enabled;
}

namespace {

// ---- Subclasses, each with its kind's interfaces --------------------------

struct VantomelSubclass {
    // No fields are added, so self() reads the same layout whatever the subclass.
    VantomelAccessible parent;
};
struct VantomelSubclassClass {
    VantomelAccessibleClass parentClass;
};

// AtkWindow consists of signals alone, so there is no function to fill in, but the interface still
// needs an init of this type.
void windowInit(AtkWindowIface*) {}

// Subclasses differ only in their interfaces.
using VantomelFrame = VantomelSubclass;
using VantomelWidget = VantomelSubclass;
using VantomelEntry = VantomelSubclass;
using VantomelButton = VantomelSubclass;
using VantomelSlider = VantomelSubclass;
using VantomelComboBox = VantomelSubclass;
using VantomelFrameClass = VantomelSubclassClass;
using VantomelWidgetClass = VantomelSubclassClass;
using VantomelEntryClass = VantomelSubclassClass;
using VantomelButtonClass = VantomelSubclassClass;
using VantomelSliderClass = VantomelSubclassClass;
using VantomelComboBoxClass = VantomelSubclassClass;

// The macro builds its names from the first argument, such as VantomelFrameClass, hence the
// aliases above. The interfaces are attached when a type is registered, at the first call of its
// get_type function, so they are in place before an object of it exists.
G_DEFINE_TYPE_WITH_CODE(VantomelFrame, vantomel_frame, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, windowInit))
G_DEFINE_TYPE_WITH_CODE(VantomelWidget, vantomel_widget, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit))
G_DEFINE_TYPE_WITH_CODE(VantomelEntry, vantomel_entry, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, editableTextInit))
G_DEFINE_TYPE_WITH_CODE(VantomelButton, vantomel_button, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, actionInit))
// A menu button shows its choice as text, where a screen reader reads a
// combo box's value.
G_DEFINE_TYPE_WITH_CODE(VantomelComboBox, vantomel_combo_box, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, actionInit)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit))
G_DEFINE_TYPE_WITH_CODE(VantomelSlider, vantomel_slider, vantomel_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, componentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, valueInit))

void vantomel_frame_init(VantomelSubclass*) {}
// Empty like the others around it, but needed: each type macro declares an init and a class init
// and refers to both.
void vantomel_frame_class_init(VantomelSubclassClass*) {}
void vantomel_widget_init(VantomelSubclass*) {}
void vantomel_widget_class_init(VantomelSubclassClass*) {}
void vantomel_entry_init(VantomelSubclass*) {}
void vantomel_entry_class_init(VantomelSubclassClass*) {}
void vantomel_button_init(VantomelSubclass*) {}
void vantomel_button_class_init(VantomelSubclassClass*) {}
void vantomel_combo_box_init(VantomelSubclass*) {}
void vantomel_combo_box_class_init(VantomelSubclassClass*) {}
void vantomel_slider_init(VantomelSubclass*) {}
void vantomel_slider_class_init(VantomelSubclassClass*) {}

// Holds the get_type function, not its result, so a type is registered only once an object of it
// is made.
struct KindInfo {
    GType (*type)();
    AtkRole role;
};

// Type and role are chosen apart: a button, a toggle and a menu item share the button's type for
// its action interface, and only the role tells a screen reader which it is. A toggle, for one, is
// a VantomelButton with the check box role.
KindInfo infoOf(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::label: return {vantomel_widget_get_type, ATK_ROLE_LABEL};
        case WidgetKind::textInput: return {vantomel_entry_get_type, ATK_ROLE_ENTRY};
        case WidgetKind::menuButton: return {vantomel_combo_box_get_type, ATK_ROLE_COMBO_BOX};
        case WidgetKind::menuItem: return {vantomel_button_get_type, ATK_ROLE_MENU_ITEM};
        case WidgetKind::slider: return {vantomel_slider_get_type, ATK_ROLE_SLIDER};
        case WidgetKind::button: return {vantomel_button_get_type, ATK_ROLE_PUSH_BUTTON};
        case WidgetKind::toggle: return {vantomel_button_get_type, ATK_ROLE_CHECK_BOX};
        case WidgetKind::image: return {vantomel_widget_get_type, ATK_ROLE_IMAGE};
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn of a kind left out.
    return {vantomel_widget_get_type, ATK_ROLE_UNKNOWN};
}

// The caller gets the object's one reference and must release it. The role matters beyond its
// name: refStateSet branches on it to tell the application and the frame from widgets.
AtkObject* newObject(AccessModel* model, KindInfo info, WidgetKind kind, unsigned id) {
    AtkObject* object = ATK_OBJECT(g_object_new(info.type(), nullptr));
    VantomelAccessible* a = self(object);
    a->model = model;
    a->id = id;
    a->kind = kind;
    atk_object_set_role(object, info.role);
    return object;
}

}  // namespace

// Uses the base type directly, so it has no component interface, and its role makes refStateSet
// stop at the parent's states.
AtkObject* newApplicationAccessible(AccessModel* model) {
    return newObject(model, {vantomel_accessible_get_type, ATK_ROLE_APPLICATION}, WidgetKind::label,
                     0);
}

AtkObject* newFrameAccessible(AccessModel* model) {
    return newObject(model, {vantomel_frame_get_type, ATK_ROLE_FRAME}, WidgetKind::label, 0);
}

AtkObject* newAccessible(AccessModel* model, WidgetKind kind, unsigned id) {
    return newObject(model, infoOf(kind), kind, id);
}

void retireAccessible(AtkObject* object) {
    // Cleared before the signal, so a listener that asks for the states at once already finds the
    // object defunct. The reference is not released here.
    self(object)->model = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

// Needs no model, so it still answers for a retired object.
unsigned accessibleId(AtkObject* object) {
    return self(object)->id;
}

}  // namespace vantomel::ui
