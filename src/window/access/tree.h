#pragma once
// The accessible objects of the window, kept in step with the snapshots the
// UI thread hands over: created, renamed, moved and retired, with the events
// a screen reader listens for. Lives on the accessibility thread only.

#include <atk/atk.h>

#include <functional>
#include <map>
#include <vector>

#include "window/access/accessible.h"
#include "window/access/snapshot.h"
#include "window/toolkit/input_event.h"

namespace vantomel::ui {

class AccessTree final : public AccessModel {
  public:
    using SendAction = std::function<void(InputEvent)>;

    explicit AccessTree(SendAction send);
    AccessTree(const AccessTree&) = delete;
    AccessTree& operator=(const AccessTree&) = delete;

    // The application object: the root that the bridge registers.
    AtkObject* root() const { return root_; }

    void update(const AccessSnapshot& shown);

    // For the objects' interfaces: what they show and what they ask.
    const WidgetRecord* item(unsigned id) const override;
    const AccessSnapshot& snapshot() const override { return snapshot_; }
    int childCount(AtkObject* parent) const override;
    AtkObject* child(AtkObject* parent, int index) const override;
    int indexInParent(AtkObject* object) const override;
    void send(InputEvent action, bool wholeText) override;

  private:
    AccessSnapshot withPendingText(const AccessSnapshot& shown);
    void retire(unsigned id);
    void announce(AtkObject* object, const WidgetRecord& before, const WidgetRecord& now,
                  bool created);
    void announceText(AtkObject* object, const std::string& before, const std::string& now,
                      bool whole = false);
    // The objects of the items under `parent` (0: the frame), in order.
    std::vector<AtkObject*> childrenOf(const std::vector<WidgetRecord>& items,
                                       unsigned parent) const;
    void announceChildren(AtkObject* parent, const std::vector<AtkObject*>& before,
                          const std::vector<AtkObject*>& after);

    SendAction send_;
    AtkObject* root_;
    AtkObject* frame_;
    AccessSnapshot snapshot_;                 // what the objects show
    std::map<unsigned, AtkObject*> objects_;  // one for each of its items
    // Text sent to a field and not yet shown by a snapshot: action number, text.
    std::map<unsigned, std::pair<unsigned long, std::string>> pendingText_;
    unsigned long actionsSent_ = 0;
};

}  // namespace vantomel::ui
