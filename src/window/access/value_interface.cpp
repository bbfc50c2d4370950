/*
 * Serves ATK's value interface for a slider by reading the widget's record afresh on each query,
 * with nothing cached here. The getters share one reader that takes a pointer to the wanted record
 * member, and the setters change no record: they hand the number to sendAction as a request.
 */
#include "window/access/accessible_base.h"

namespace vantomel::ui {
namespace {

// Value: the slider's value, range and step, in both of ATK's forms.
double sliderField(gpointer object, float WidgetRecord::*field) {
    // An object without a record reads as 0 for each member, so its range becomes 0 to 0.
    const WidgetRecord* item = itemOf(object);
    return item ? item->*field : 0;
}
void setDouble(GValue* out, double v) {
    // GLib needs `out` zero-filled here: initialising a GValue that already has a type fails.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, v);
}
void getCurrentValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &WidgetRecord::value));
}
void getMaximumValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &WidgetRecord::max));
}
void getMinimumValue(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &WidgetRecord::min));
}
void getMinimumIncrement(AtkValue* value, GValue* out) {
    setDouble(out, sliderField(value, &WidgetRecord::step));
}
gboolean setCurrentValue(AtkValue* value, const GValue* in) {
    // Other numeric types are accepted through GLib's conversion, so an int 3 is sent as 3.0. A
    // type with no conversion is refused before anything is sent.
    if (!G_VALUE_HOLDS(in, G_TYPE_DOUBLE) &&
        !g_value_type_transformable(G_VALUE_TYPE(in), G_TYPE_DOUBLE)) {
        return FALSE;
    }
    GValue d = G_VALUE_INIT;
    g_value_init(&d, G_TYPE_DOUBLE);
    g_value_transform(in, &d);
    return sendAction(value, Action::setValue, {}, g_value_get_double(&d));
}
void getValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    if (current) *current = sliderField(value, &WidgetRecord::value);
    // Null tells the caller that the number has no wording of its own.
    if (text) *text = nullptr;
}
AtkRange* getRange(AtkValue* value) {
    return atk_range_new(sliderField(value, &WidgetRecord::min),
                         sliderField(value, &WidgetRecord::max), nullptr);
}
gdouble getIncrement(AtkValue* value) {
    return sliderField(value, &WidgetRecord::step);
}
void setValue(AtkValue* value, gdouble v) {
    sendAction(value, Action::setValue, {}, v);
}

}  // namespace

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

}  // namespace vantomel::ui
