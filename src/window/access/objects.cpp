/*
 * Builds the objects a screen reader talks to and answers its ATK calls from the model's latest
 * snapshot. newAccessible picks a GObject type and role for a kind of widget and ties the object
 * to a model and an id; queries then look the widget up by that id. Requests to click, focus or
 * edit change nothing here: they pass through sendAction to the model as input events.
 * retireAccessible cuts the tie, after which queries give empty answers. Separately,
 * installAccessRoot hooks the application object and the key listeners into ATK, and
 * keyConsumedByListeners asks those listeners about a key.
 */
#include "window/access/objects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace vantomel::ui {
namespace {

// ---- The base: every object knows its model and its widget's id ----------

struct VantomelAccessible {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent type.
    AtkObject parent;
    // Borrowed, not owned: the model has to outlive the object or retire it first.
    AccessModel* model;  // null once retired
    unsigned id;
    // Set once by newAccessible and kept after retirement. It decides the states and whether the
    // object takes the focus.
    AccessKind kind;
};
struct VantomelAccessibleClass {
    AtkObjectClass parentClass;
};

GType vantomel_accessible_get_type();
#define VANTOMEL_ACCESSIBLE(o) \
    (G_TYPE_CHECK_INSTANCE_CAST((o), vantomel_accessible_get_type(), VantomelAccessible))

// Also defines vantomel_accessible_parent_class, which refStateSet needs to reach ATK's own
// version. The type is not abstract, because the application object is created from it directly.
G_DEFINE_TYPE(VantomelAccessible, vantomel_accessible, ATK_TYPE_OBJECT)

VantomelAccessible* self(gpointer object) {
    // Taking a gpointer lets the interface functions pass their AtkText, AtkValue or AtkComponent
    // pointer as it is; all of them point at the same instance.
    return VANTOMEL_ACCESSIBLE(object);
}

// The widget an object stands for in the latest snapshot; null when gone.
const ItemRect* itemOf(gpointer object) {
    // Null has two causes: the object was retired, or the model has no record for the id. Callers
    // treat both alike, so they need only this one check.
    VantomelAccessible* a = self(object);
    return a->model ? a->model->item(a->id) : nullptr;
}

// Used both for the states an object reports and for grabFocus, so that an object which says it is
// focusable is also one that accepts the request. Labels, the frame and the application are left
// out.
bool focusable(AccessKind kind) {
    switch (kind) {
        case AccessKind::textInput:
        case AccessKind::menuButton:
        case AccessKind::menuItem:
        case AccessKind::slider:
        case AccessKind::button: return true;
        default: return false;
    }
}

gint nChildren(AtkObject* object) {
    VantomelAccessible* a = self(object);
    return a->model ? a->model->childCount(object) : 0;
}

// ATK's caller owns the reference it gets from ref_child and will drop it, while the model's
// pointer is only borrowed. Without the extra reference here, that drop would take away one that
// belongs to someone else.
AtkObject* refChild(AtkObject* object, gint index) {
    VantomelAccessible* a = self(object);
    AtkObject* child = a->model ? a->model->child(object, index) : nullptr;
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// -1 is ATK's answer for an object that has no place in a parent.
gint indexInParent(AtkObject* object) {
    VantomelAccessible* a = self(object);
    return a->model ? a->model->indexInParent(object) : -1;
}

AtkStateSet* refStateSet(AtkObject* object) {
    // Starts from the set ATK's base class makes, so that the states it tracks itself are kept.
    // The caller owns the set, on each of the early returns too.
    AtkStateSet* set =
        ATK_OBJECT_CLASS(vantomel_accessible_parent_class)->ref_state_set(object);
    VantomelAccessible* a = self(object);
    if (!a->model) {
        // A retired object reports this state and none of those below, since there is no model
        // left to ask about the widget.
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    if (a->kind == AccessKind::application) return set;
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    // The frame is settled before the lookup below because it stands for no widget: whether it is
    // active comes from the snapshot as a whole.
    if (a->kind == AccessKind::frame) {
        atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
        if (a->model->snapshot().active) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
        return set;
    }
    const ItemRect* item = itemOf(object);
    if (!item) return set;
    if (focusable(a->kind)) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    // The kind is checked again, so a record marked as focused does not make a label claim the
    // focus.
    if (item->focused && focusable(a->kind)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    switch (a->kind) {
        case AccessKind::textInput:
            atk_state_set_add_state(set, ATK_STATE_EDITABLE);
            atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
            break;
        case AccessKind::menuButton:
            atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
            if (item->open) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
            break;
        case AccessKind::menuItem:
            atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
            // For a menu item the focus doubles as the selection, so moving through an open menu
            // changes both states together.
            if (item->focused) atk_state_set_add_state(set, ATK_STATE_SELECTED);
            break;
        case AccessKind::slider:
            atk_state_set_add_state(set, ATK_STATE_HORIZONTAL);
            break;
        default: break;
    }
    return set;
}

// Runs inside g_object_new, before newAccessible fills in the fields. Until then the object
// behaves like a retired one, because its model is null.
void vantomel_accessible_init(VantomelAccessible* a) {
    a->model = nullptr;
    a->id = 0;
    a->kind = AccessKind::label;
}

// GObject copies the parent's class structure into each derived class, so these four overrides
// serve the subclasses below without being set again.
void vantomel_accessible_class_init(VantomelAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = nChildren;
    atk->ref_child = refChild;
    atk->get_index_in_parent = indexInParent;
    atk->ref_state_set = refStateSet;
}

// ---- Component: where a widget is, and focus on request -------------------

void getExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    // The results are zeroed before the first way out, so an object that is retired or whose
    // widget is gone reports an empty rectangle and not leftover values.
    VantomelAccessible* a = self(component);
    if (!a->model) return;
    const AccessSnapshot& s = a->model->snapshot();
    float left = 0, top = 0, w = s.width, h = s.height;
    if (a->kind != AccessKind::frame) {
        const ItemRect* item = itemOf(component);
        if (!item) return;
        left = item->x, top = item->y, w = item->width, h = item->height;
    }
    // Position and size are rounded separately, halves away from zero. At a scale of 1.5, a widget
    // at x 11 with width 21 gives 16.5 and 31.5, reported as 17 and 32.
    const float scale = s.pixelsPerUnit;
    *x = static_cast<gint>(std::lround(left * scale));
    *y = static_cast<gint>(std::lround(top * scale));
    *width = static_cast<gint>(std::lround(w * scale));
    *height = static_cast<gint>(std::lround(h * scale));
    // The window's own position is added after scaling, so it must already be in pixels. Other
    // coordinate types get places relative to the window.
    if (coords == ATK_XY_SCREEN) *x += s.x, *y += s.y;
}

// Sends an action to the UI thread, where it is applied inside a frame.
gboolean sendAction(gpointer object, Action what, std::string text = {}, double value = 0,
                    bool wholeText = false) {
    VantomelAccessible* a = self(object);
    // Asking for the record and not just the model also refuses an action on a widget that has
    // left the snapshot. TRUE means only that the request was handed to the model, not that it has
    // taken effect.
    if (!itemOf(object)) return FALSE;
    InputEvent action;
    action.kind = InputEvent::Kind::action;
    action.action = what;
    action.target = a->id;
    action.text = std::move(text);
    action.value = value;
    // `wholeText` travels beside the event and not in it. Of the senders here, only
    // setTextContents sets it.
    a->model->send(std::move(action), wholeText);
    return TRUE;
}

gboolean grabFocus(AtkComponent* component) {
    return focusable(self(component)->kind) && sendAction(component, Action::focus);
}

void componentInit(AtkComponentIface* iface) {
    iface->get_extents = getExtents;
    iface->grab_focus = grabFocus;
}

// ---- Subclasses, each with its kind's interfaces --------------------------

struct VantomelSubclass {
    // No subclass adds fields, so this one layout can serve all the types registered below through
    // aliases.
    VantomelAccessible parent;
};
struct VantomelSubclassClass {
    VantomelAccessibleClass parentClass;
};

// There are no functions to fill in. Implementing the interface is what makes the frame an
// AtkWindow, with the window signals that come with it.
void windowInit(AtkWindowIface*) {}

// Action: one, "click", for buttons, menu buttons and menu items.
gint nActions(AtkAction*) {
    return 1;
}
const gchar* actionName(AtkAction*, gint index) {
    return index == 0 ? "click" : nullptr;
}
gboolean doAction(AtkAction* action, gint index) {
    // An index other than 0 is refused before anything is sent.
    return index == 0 && sendAction(action, Action::click);
}
void actionInit(AtkActionIface* iface) {
    iface->get_n_actions = nActions;
    iface->get_name = actionName;
    iface->get_localized_name = actionName;
    iface->do_action = doAction;
}

// Text: the bound field's text, with offsets in characters.
std::string textOf(gpointer object) {
    // The caption holds an input's text and a menu button's choice alike. The result is a copy,
    // which insertText and deleteText are free to change before they send it.
    const ItemRect* item = itemOf(object);
    return item ? item->caption : std::string();
}
glong characterCount(const std::string& text) {
    // Counts characters, not bytes: "né" is three bytes long but counts as 2. Offsets that come
    // from ATK must be held against this number and not against size().
    return g_utf8_strlen(text.c_str(), -1);
}
gchar* substring(const std::string& text, glong start, glong end) {
    glong count = characterCount(text);
    // A negative end means up to the end of the text. The end is settled before the start is
    // clamped to it, so a start beyond the end gives an empty string. For "héllo", 1 to 3 gives
    // "él". The caller frees the result.
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0L, end);
    return g_utf8_substring(text.c_str(), start, end);
}
gchar* getText(AtkText* text, gint start, gint end) {
    return substring(textOf(text), start, end);
}
gint getCharacterCount(AtkText* text) {
    return static_cast<gint>(characterCount(textOf(text)));
}
gint getCaretOffset(AtkText* text) {
    const ItemRect* item = itemOf(text);
    // A negative caret in the record, or no record at all, is reported as offset 0.
    return item && item->caret >= 0 ? item->caret : 0;
}
gunichar getCharacterAtOffset(AtkText* text, gint offset) {
    std::string s = textOf(text);
    // The offset just after the last character is valid for a caret but has no character, so it
    // gives 0 too.
    if (offset < 0 || offset >= characterCount(s)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}
// A word runs from its first character to the next word's (WORD_START)
// or from the end of the last word to its own end (WORD_END); a line or a
// sentence is the whole of the one line.
gchar* getTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    std::string s = textOf(text);
    const gint count = static_cast<gint>(characterCount(s));
    // The count itself is allowed, so a caret after the last character can still be asked about:
    // with word boundaries it finds the last word.
    offset = std::clamp<gint>(offset, 0, count);
    std::u32string chars;
    // Decoded once so that the word tests can index by character; in UTF-8 each step would have to
    // be searched for.
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p)) chars += g_utf8_get_char(p);
    // Places outside the text count as spaces, which makes both ends of the text word edges
    // without special cases and keeps chars[i] within bounds.
    auto space = [&](gint i) { return i < 0 || i >= count || g_unichar_isspace(chars[i]); };
    auto wordStart = [&](gint i) { return space(i - 1) && !space(i); };
    auto wordEnd = [&](gint i) { return !space(i - 1) && space(i); };
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            *start = offset;
            *end = std::min(offset + 1, count);
            break;
        case ATK_TEXT_BOUNDARY_WORD_START:
        case ATK_TEXT_BOUNDARY_WORD_END: {
            const bool starts = boundary == ATK_TEXT_BOUNDARY_WORD_START;
            auto edge = [&](gint i) { return starts ? wordStart(i) : wordEnd(i); };
            // Walks back to the nearest edge at or before the offset. In "ab cd", offset 1 with
            // WORD_START goes back to 0 and on to 3, giving "ab "; offset 3 with WORD_END goes
            // back to 2 and on to 5, giving " cd".
            gint from = offset;
            while (from > 0 && !edge(from)) --from;
            // Starts one past the offset, so an edge at the offset itself opens the piece and does
            // not also close it. With the offset at the count this is one too far, which the min
            // below takes back.
            gint to = offset + 1;
            while (to < count && !edge(to)) ++to;
            *start = from;
            *end = std::min(to, count);
            break;
        }
        default:
            *start = 0;
            *end = count;
    }
    return substring(s, *start, *end);
}
// The newer form: a character, a word from its start to the next one's, or
// for the larger units the one line.
gchar* getStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity,
                         gint* start, gint* end) {
    // Stands for sentence, line and paragraph alike: getTextAtOffset has no case for it and so
    // falls to its default, the whole text.
    AtkTextBoundary boundary = ATK_TEXT_BOUNDARY_LINE_START;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) boundary = ATK_TEXT_BOUNDARY_CHAR;
    if (granularity == ATK_TEXT_GRANULARITY_WORD) boundary = ATK_TEXT_BOUNDARY_WORD_START;
    return getTextAtOffset(text, offset, boundary, start, end);
}
// One run of plain text: a screen reader splits what it speaks by runs.
AtkAttributeSet* getRunAttributes(AtkText* text, gint, gint* start, gint* end) {
    *start = 0;
    *end = static_cast<gint>(characterCount(textOf(text)));
    // Null is an empty attribute set. The run's bounds still have to be filled in, as they tell
    // the caller where the next run would begin.
    return nullptr;
}
// The one selection a field has, if it has one.
gint getNSelections(AtkText* text) {
    const ItemRect* item = itemOf(text);
    // The truth value serves as the count, 0 or 1. A selection whose ends are equal is just a
    // caret and counts as none.
    return item && item->selectionStart >= 0 && item->selectionEnd > item->selectionStart;
}
gchar* getSelection(AtkText* text, gint index, gint* start, gint* end) {
    *start = *end = 0;
    // A nonzero count also proves that the record exists, which is why the lookup below is used
    // without a null check.
    if (index != 0 || !getNSelections(text)) return nullptr;
    const ItemRect* item = itemOf(text);
    *start = item->selectionStart;
    *end = item->selectionEnd;
    return substring(item->caption, *start, *end);
}
void textInit(AtkTextIface* iface) {
    iface->get_text = getText;
    iface->get_character_count = getCharacterCount;
    iface->get_caret_offset = getCaretOffset;
    iface->get_character_at_offset = getCharacterAtOffset;
    iface->get_string_at_offset = getStringAtOffset;
    iface->get_text_at_offset = getTextAtOffset;
    iface->get_run_attributes = getRunAttributes;
    iface->get_n_selections = getNSelections;
    iface->get_selection = getSelection;
}

// Editable text: every edit becomes the field's whole new text.
void setTextContents(AtkEditableText* text, const gchar* contents) {
    // Null contents clear the field. The last argument marks the text as wholly replaced, which
    // the two partial edits below leave unset.
    sendAction(text, Action::setText, contents ? contents : "", 0, true);
}
void insertText(AtkEditableText* text, const gchar* string, gint length, gint* position) {
    if (!string) return;
    std::string s = textOf(text);
    glong count = characterCount(s);
    // Without a position the text is appended. Positions are in characters, whereas `length`
    // counts bytes, with a negative one meaning that the string ends at its NUL.
    glong at = std::clamp<glong>(position ? *position : count, 0, count);
    std::string inserted = length < 0 ? std::string(string) : std::string(string, length);
    // std::string inserts by byte, so the character offset is converted first. Inserting "xy" at
    // position 2 of "né!" goes in at byte 3 and gives "néxy!".
    size_t byte = g_utf8_offset_to_pointer(s.c_str(), at) - s.c_str();
    s.insert(byte, inserted);
    // ATK expects the position to be moved past the inserted text, again in characters: 2 becomes
    // 4 in that example.
    if (position) *position = static_cast<gint>(at + characterCount(inserted));
    sendAction(text, Action::setText, s);
}
void deleteText(AtkEditableText* text, gint start, gint end) {
    std::string s = textOf(text);
    glong count = characterCount(s);
    // A negative end means the end of the text. The start is then clamped to the end, so a
    // reversed range removes nothing.
    if (end < 0 || end > count) end = static_cast<gint>(count);
    start = std::clamp<gint>(start, 0, end);
    // Both ends are converted to bytes before anything is erased, while the offsets still match
    // the text. Deleting 1 to 3 from "héllo" erases bytes 1 to 4 and leaves "hlo".
    size_t from = g_utf8_offset_to_pointer(s.c_str(), start) - s.c_str();
    size_t to = g_utf8_offset_to_pointer(s.c_str(), end) - s.c_str();
    s.erase(from, to - from);
    sendAction(text, Action::setText, s);
}
void editableTextInit(AtkEditableTextIface* iface) {
    iface->set_text_contents = setTextContents;
    iface->insert_text = insertText;
    iface->delete_text = deleteText;
}

// Value: the slider's value, range and step, in both of ATK's forms.
double sliderField(gpointer object, float ItemRect::*field) {
    const ItemRect* item = itemOf(object);
    return item ? item->*field : 0;
}
void setDouble(GValue* out, double v) {
    // g_value_init needs a zeroed GValue, so `out` must not already hold a value.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, v);
}
void getCurrentValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &ItemRect::value));
}
void getMaximumValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &ItemRect::max));
}
void getMinimumValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &ItemRect::min));
}
void getMinimumIncrement(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &ItemRect::step));
}
gboolean setCurrentValue(AtkValue* value, const GValue* in) {
    // A caller may pass another number type, such as an int; it is accepted if GLib can convert it
    // to a double. Anything else is refused before an action is made.
    if (!G_VALUE_HOLDS(in, G_TYPE_DOUBLE) && !g_value_type_transformable(G_VALUE_TYPE(in), G_TYPE_DOUBLE)) {
        return FALSE;
    }
    GValue d = G_VALUE_INIT;
    g_value_init(&d, G_TYPE_DOUBLE);
    g_value_transform(in, &d);
    return sendAction(value, Action::setValue, {}, g_value_get_double(&d));
}
void getValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    // Either result may be left out by passing null. No text is offered for the value, so a reader
    // has only the number to go by.
    if (current) *current = sliderField(value, &ItemRect::value);
    if (text) *text = nullptr;
}
AtkRange* getRange(AtkValue* value) {
    // The caller owns the new range. The null is its description, which is optional.
    return atk_range_new(sliderField(value, &ItemRect::min), sliderField(value, &ItemRect::max),
                         nullptr);
}
gdouble getIncrement(AtkValue* value) {
    return sliderField(value, &ItemRect::step);
}
void setValue(AtkValue* value, gdouble v) {
    sendAction(value, Action::setValue, {}, v);
}
void valueInit(AtkValueIface* iface) {
    iface->get_current_value = getCurrentValue;
    iface->get_maximum_value = getMaximumValue;
    iface->get_minimum_value = getMinimumValue;
    iface->get_minimum_increment = getMinimumIncrement;
    iface->set_current_value = setCurrentValue;
    iface->get_value_and_text = getValueAndText;
    iface->get_range = getRange;
    iface->get_increment = getIncrement;
    iface->set_value = setValue;
}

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

// Registers one GType per set of interfaces. ATK clients find out what an object can do from the
// interfaces its type implements, so a kind that must offer something different needs a type of
// its own, even though the C++ structure is the same.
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
// The type macros declare and use an init and a class_init for each type, so these must exist even
// with nothing to set up. Their names have to match the second argument of the macro.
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

struct KindInfo {
    // The function and not its result, as a GType exists only once its get_type function has
    // registered it.
    GType (*type)();
    AtkRole role;
};

// Type and role are chosen apart: menu items and buttons share a type, having the same interfaces,
// and differ only in role. A new kind needs a case here, or it ends up as a bare object of unknown
// role with no interfaces.
KindInfo infoOf(AccessKind kind) {
    switch (kind) {
        case AccessKind::application:
            return {vantomel_accessible_get_type, ATK_ROLE_APPLICATION};
        case AccessKind::frame: return {vantomel_frame_get_type, ATK_ROLE_FRAME};
        case AccessKind::label: return {vantomel_widget_get_type, ATK_ROLE_LABEL};
        case AccessKind::textInput: return {vantomel_entry_get_type, ATK_ROLE_ENTRY};
        case AccessKind::menuButton:
            return {vantomel_combo_box_get_type, ATK_ROLE_COMBO_BOX};
        case AccessKind::menuItem: return {vantomel_button_get_type, ATK_ROLE_MENU_ITEM};
        case AccessKind::slider: return {vantomel_slider_get_type, ATK_ROLE_SLIDER};
        case AccessKind::button: return {vantomel_button_get_type, ATK_ROLE_PUSH_BUTTON};
    }
    return {vantomel_accessible_get_type, ATK_ROLE_UNKNOWN};
}

// Borrowed: installAccessRoot takes no reference, so the root must stay alive for as long as ATK
// may ask for it. Null until then.
AtkObject* accessRoot = nullptr;

AtkObject* getRoot() {
    return accessRoot;
}
const gchar* toolkitName() {
    return "Dear ImGui";
}
const gchar* toolkitVersion() {
    return "1.86";
}

// The key listeners: the bridge's own, which asks the screen readers'.
struct KeyListeners {
    std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> byId;  // ids in the order they came
    // Raised before use, so ids start at 1 and 0 is free to mean that no listener was added.
    guint lastId = 0;
    // Empty until installAccessRoot sets it, hence the checks before each call.
    std::function<void(bool)> changed;
} keyListeners;

guint addKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
    if (!listener) return 0;
    keyListeners.byId[++keyListeners.lastId] = {listener, data};
    // Told on each addition, not just the first, so the receiver must cope with hearing true
    // again.
    if (keyListeners.changed) keyListeners.changed(true);
    return keyListeners.lastId;
}

void removeKeyEventListener(guint id) {
    keyListeners.byId.erase(id);
    // An unknown id removes nothing, but the callback still hears whether any listeners remain.
    if (keyListeners.changed) keyListeners.changed(!keyListeners.byId.empty());
}

}  // namespace

AccessKind accessKindOf(const ItemRect& item) {
    if (item.kind == "textInput") return AccessKind::textInput;
    if (item.kind == "menuButton") return AccessKind::menuButton;
    if (item.kind == "menuItem") return AccessKind::menuItem;
    if (item.kind == "slider") return AccessKind::slider;
    if (item.kind == "button") return AccessKind::button;
    // A kind with no match becomes a label, which can be read but offers no action, text editing
    // or focus.
    return AccessKind::label;
}

// The caller owns the reference that comes back. The model is only pointed to, so retireAccessible
// has to be called if the object may outlive it or its widget.
AtkObject* newAccessible(AccessModel* model, AccessKind kind, unsigned id) {
    KindInfo info = infoOf(kind);
    AtkObject* object = ATK_OBJECT(g_object_new(info.type(), nullptr));
    VantomelAccessible* a = self(object);
    a->model = model;
    a->id = id;
    a->kind = kind;
    atk_object_set_role(object, info.role);
    return object;
}

void retireAccessible(AtkObject* object) {
    // Cleared before the signal goes out, so a listener that asks for the states while handling it
    // already finds the object defunct. The object is not freed: a client may still hold a
    // reference and call it.
    self(object)->model = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

// Still answers after retirement, since the id is not cleared.
unsigned accessibleId(AtkObject* object) {
    return self(object)->id;
}

void installAccessRoot(AtkObject* root, std::function<void(bool)> keyListenersChanged) {
    // The root and the callback are stored before the hooks go in, so a call through a hook finds
    // both in place.
    accessRoot = root;
    keyListeners.changed = std::move(keyListenersChanged);
    // The class reference is kept for good: these functions are written into the class itself and
    // must stay there as long as ATK uses them.
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = getRoot;
    util->get_toolkit_name = toolkitName;
    util->get_toolkit_version = toolkitVersion;
    util->add_key_event_listener = addKeyEventListener;
    util->remove_key_event_listener = removeKeyEventListener;
}

bool keyConsumedByListeners(const KeyStroke& key) {
    AtkKeyEventStruct event{};
    event.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    event.state = key.modifiers;
    event.keyval = key.keysym;
    event.length = static_cast<gint>(key.text.size());
    // Points into `key`, so the event is good only during this call. The cast is there because
    // ATK's field is not const; a listener must not write through it.
    event.string = const_cast<gchar*>(key.text.c_str());
    event.keycode = static_cast<guint16>(key.keycode);
    event.timestamp = key.timestamp;
    // A copy: a listener may remove itself, or another, while it is asked.
    auto listeners = keyListeners.byId;
    for (const auto& [id, listener] : listeners) {
        // The first listener to consume the key ends the round, and those with higher ids do not
        // hear of it.
        if (listener.first(&event, listener.second)) return true;
    }
    return false;
}

}  // namespace vantomel::ui
