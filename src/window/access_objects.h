#pragma once
// The GObject classes behind the window's accessible objects: one per kind
// of widget, each with the ATK interfaces that kind offers (text for inputs,
// an action for buttons and menus, a value for the slider). Each object
// reads what it shows from its AccessTree by the widget's id.

#include <atk/atk.h>

namespace vantomel::ui {

class AccessTree;
struct ItemRect;

enum class AccessKind { application, frame, label, textInput, menuButton, menuItem, slider, button };

AccessKind accessKindOf(const ItemRect& item);
AtkObject* newAccessible(AccessTree* tree, AccessKind kind, unsigned id);

// The object no longer stands for anything: it reports itself defunct.
void retireAccessible(AtkObject* object);
unsigned accessibleId(AtkObject* object);

// Makes `root` what ATK reports as the application, for the bridge.
void installAccessRoot(AtkObject* root);

}  // namespace vantomel::ui
