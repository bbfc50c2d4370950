#pragma once
// What the interfaces of the accessible objects share, for the files that
// implement them: the widget an object reads and the way its requests go to
// the UI thread. Each ATK interface has a file of its own.

#include <atk/atk.h>

#include <string>

#include "window/access/accessible.h"
#include "window/toolkit/input_event.h"

namespace vantomel::ui {

// The widget an object stands for in the latest snapshot; null when gone.
const WidgetRecord* itemOf(gpointer object);
// The latest snapshot, for the window's own size and place; null once the
// object stands for nothing.
const AccessSnapshot* snapshotOf(gpointer object);
// Whether the object takes the focus: every widget but a label.
bool takesFocus(gpointer object);

// Sends an action to the UI thread, where it is applied inside a frame;
// false when the object stands for nothing any more.
gboolean sendAction(gpointer object, Action what, std::string text = {}, double value = 0,
                    bool wholeText = false);

void actionInit(AtkActionIface* iface);        // action_interface.cpp
void componentInit(AtkComponentIface* iface);  // component_interface.cpp
void textInit(AtkTextIface* iface);            // text_interface.cpp
void editableTextInit(AtkEditableTextIface* iface);
void valueInit(AtkValueIface* iface);  // value_interface.cpp

}  // namespace vantomel::ui
