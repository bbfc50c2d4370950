#pragma once
// The real rootView and toolkit in an ImGui context with fonts and no
// renderer: frames run, input is pushed, and the layout can be read back.

#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "settings/app_state.h"
#include "window/platform/fonts.h"
#include "window/root_view.h"
#include "window/toolkit/frame.h"
#include "window/toolkit/frame_runner.h"

namespace vantomel::testing {

// A widget kind as the failure messages name it.
inline std::string kindName(ui::WidgetKind kind) {
    switch (kind) {
        case ui::WidgetKind::label: return "label";
        case ui::WidgetKind::textInput: return "textInput";
        case ui::WidgetKind::menuButton: return "menuButton";
        case ui::WidgetKind::menuItem: return "menuItem";
        case ui::WidgetKind::slider: return "slider";
        case ui::WidgetKind::button: return "button";
        case ui::WidgetKind::toggle: return "toggle";
        case ui::WidgetKind::image: return "image";
    }
    return "widget";
}

class HeadlessWindow {
  public:
    explicit HeadlessWindow(float width = 600, float height = 800)
        : HeadlessWindow(nullptr, width, height) {}
    // A declaration of the test's own in place of the window's.
    explicit HeadlessWindow(std::function<void()> declaration, float width = 600,
                            float height = 800)
        : width_(width), height_(height) {
        context_ = ImGui::CreateContext();
        ui::configureContext();
        ui::loadFonts();
        ui::resetToolkit();
        if (!declaration) declaration = [this] { rootView(state); };
        runner_ = std::make_unique<ui::FrameRunner>(std::move(declaration));
    }
    ~HeadlessWindow() {
        runner_.reset();
        ImGui::DestroyContext(context_);
    }
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    AppState state;

    // One frame, as the event loop would run it.
    void frame() {
        now_ += 0.016;
        runner_->runFrame(width_, height_, now_);
    }
    // Frames until the toolkit wants none (input consumed, follow-ups done).
    int settle() {
        int frames = 0;
        do {
            frame();
            ++frames;
        } while (runner_->wantsFrame() && frames < 50);
        return frames;
    }
    bool wantsFrame() const { return runner_->wantsFrame(); }
    // How many times the last frame ran the declaration.
    int runs() const { return runner_->lastRuns(); }

    void push(ui::InputEvent e) { runner_->push(std::move(e)); }
    void moveTo(float x, float y) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::pointerMove;
        e.x = x, e.y = y;
        push(e);
    }
    void mouseButton(bool down) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::button;
        e.down = down;
        push(e);
    }
    void key(ui::Key k, bool down) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::key;
        e.key = k, e.down = down;
        push(e);
    }
    void typeText(const std::string& text) {
        ui::InputEvent e;
        e.kind = ui::InputEvent::Kind::text;
        e.text = text;
        push(e);
    }
    // A key pressed and released while the modifiers are held, then frames
    // until all is consumed.
    void press(ui::Key k, std::initializer_list<ui::Key> modifiers = {}) {
        for (ui::Key m : modifiers) key(m, true);
        key(k, true);
        key(k, false);
        for (ui::Key m : modifiers) key(m, false);
        settle();
    }
    // The widget that has the keyboard focus in the last frame.
    const ui::WidgetRecord* focused() const {
        for (const ui::WidgetRecord& item : items()) {
            if (item.focused && item.kind != ui::WidgetKind::menuItem) return &item;
        }
        return nullptr;
    }
    // A press and a release over the centre of an item, queued together as a
    // fast synthetic click arrives, then frames until all is consumed.
    void click(const ui::WidgetRecord& item) {
        moveTo(item.x + item.width / 2, item.y + item.height / 2);
        mouseButton(true);
        mouseButton(false);
        settle();
    }

    const std::vector<ui::WidgetRecord>& items() const { return ui::declaredItems(); }
    const ui::WidgetRecord* find(ui::WidgetKind kind, const std::string& caption,
                                 int nth = 0) const {
        for (const ui::WidgetRecord& item : items()) {
            if (item.kind == kind && (caption.empty() || item.caption == caption) && nth-- == 0) {
                return &item;
            }
        }
        return nullptr;
    }
    const ui::WidgetRecord& get(ui::WidgetKind kind, const std::string& caption,
                                int nth = 0) const {
        const ui::WidgetRecord* item = find(kind, caption, nth);
        if (!item)
            throw std::runtime_error("no " + kindName(kind) + " \"" + caption +
                                     "\" in the last frame");
        return *item;
    }

  private:
    float width_, height_;
    double now_ = 0;
    ImGuiContext* context_;
    std::unique_ptr<ui::FrameRunner> runner_;
};

}  // namespace vantomel::testing
