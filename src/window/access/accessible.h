#pragma once
// The GObject classes behind the window's accessible objects: one per kind
// of widget, each with the ATK interfaces that kind offers (text for inputs,
// an action for buttons, check boxes and menus, a value for the slider),
// each interface in a file of its own. Each object reads what it shows from
// its model by the widget's id.

#include <atk/atk.h>

#include "window/access/snapshot.h"
#include "window/toolkit/input_event.h"

namespace vantomel::ui {

// What the objects show and where their requests go: the tree that keeps
// them answers for all of them.
class AccessModel {
  public:
    virtual const WidgetRecord* item(unsigned id) const = 0;
    virtual const AccessSnapshot& snapshot() const = 0;
    virtual int childCount(AtkObject* parent) const = 0;
    virtual AtkObject* child(AtkObject* parent, int index) const = 0;
    virtual int indexInParent(AtkObject* object) const = 0;
    // `wholeText`: a new text for a field that is told as all of it replaced.
    virtual void send(InputEvent action, bool wholeText) = 0;

  protected:
    ~AccessModel() = default;
};

// The application and its frame, which stand for no widget, and a widget's object.
AtkObject* newApplicationAccessible(AccessModel* model);
AtkObject* newFrameAccessible(AccessModel* model);
AtkObject* newAccessible(AccessModel* model, WidgetKind kind, unsigned id);

// The object no longer stands for anything: it reports itself defunct.
void retireAccessible(AtkObject* object);
unsigned accessibleId(AtkObject* object);

}  // namespace vantomel::ui
