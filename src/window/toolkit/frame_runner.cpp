#include "window/toolkit/frame_runner.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "window/toolkit/frame.h"
#include "window/toolkit/single_line.h"

namespace vantomel::ui {
namespace {

// A run whose layout keeps changing is shown anyway after this many runs.
constexpr int maxRunsPerFrame = 4;

// A popup list that opened in this frame is measured first and drawn in the
// next one, so it needs a frame of its own.
bool windowAppearing() {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->Active &&
            (window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0)) {
            return true;
        }
    }
    return false;
}

bool isModifier(Key key) {
    return key >= Key::leftCtrl && key <= Key::rightSuper;
}

}  // namespace

FrameRunner::FrameRunner(Declare declare) : declare_(std::move(declare)) {
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* user) -> const char* {
        auto* self = static_cast<FrameRunner*>(user);
        if (self->clipboardGet) self->clipboardBuffer_ = self->clipboardGet();
        return self->clipboardBuffer_.c_str();
    };
    io.SetClipboardTextFn = [](void* user, const char* text) {
        auto* self = static_cast<FrameRunner*>(user);
        if (self->clipboardSet) {
            self->clipboardSet(text);
        } else {
            self->clipboardBuffer_ = text;
        }
    };
}

void FrameRunner::push(InputEvent event) {
    queue_.push_back(std::move(event));
}

bool FrameRunner::wantsFrame() const {
    return followUp_ || !queue_.empty();
}

void FrameRunner::invalidate() {
    followUp_ = true;
}

bool FrameRunner::applyInput() {
    ImGuiIO& io = ImGui::GetIO();
    auto isTransition = [](const InputEvent& e) {
        return e.kind == InputEvent::Kind::button || e.kind == InputEvent::Kind::action ||
               (e.kind == InputEvent::Kind::key && !isModifier(e.key));
    };
    // A transition gets a frame of its own: motion before a release must be
    // seen first (a drag ends where the pointer went), and motion after a
    // press must not move the place of the press.
    bool transition = !queue_.empty() && isTransition(queue_.front());
    while (!queue_.empty()) {
        InputEvent& e = queue_.front();
        if (!transition && isTransition(e)) break;
        switch (e.kind) {
            case InputEvent::Kind::pointerMove: io.MousePos = ImVec2(e.x, e.y); break;
            case InputEvent::Kind::pointerLeave: io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX); break;
            case InputEvent::Kind::wheel:
                io.MouseWheelH += e.x;
                io.MouseWheel += e.y;
                break;
            case InputEvent::Kind::text:
                // An input method may commit line breaks or tabs: they become
                // spaces, as pasted ones do.
                typeText(flattenLineBreaks(e.text));
                break;
            case InputEvent::Kind::composition:
                composeText(flattenLineBreaks(e.text), static_cast<int>(e.value));
                break;
            case InputEvent::Kind::focus: io.AddFocusEvent(e.down); break;
            case InputEvent::Kind::button:
                if (e.button >= 0 && e.button < IM_ARRAYSIZE(io.MouseDown)) {
                    io.MouseDown[e.button] = e.down;
                }
                break;
            case InputEvent::Kind::action: applyAction(e); break;
            case InputEvent::Kind::key: {
                // Tab moves the focus, but for a plain Tab typed into the
                // text being edited. ImGui never sees it, so its own tabbing,
                // which knows text inputs and sliders only, never starts.
                if (e.key == Key::tab && e.down && (io.KeyCtrl || io.KeyShift || !editingText())) {
                    moveFocus(io.KeyShift ? -1 : 1);
                    break;
                }
                io.KeysDown[static_cast<int>(e.key)] = e.down;
                auto held = [&](Key a, Key b) {
                    return io.KeysDown[static_cast<int>(a)] || io.KeysDown[static_cast<int>(b)];
                };
                io.KeyCtrl = held(Key::leftCtrl, Key::rightCtrl);
                io.KeyShift = held(Key::leftShift, Key::rightShift);
                io.KeyAlt = held(Key::leftAlt, Key::rightAlt);
                io.KeySuper = held(Key::leftSuper, Key::rightSuper);
                break;
            }
        }
        queue_.pop_front();
        if (transition) break;
    }
    return transition;
}

void FrameRunner::runFrame(float width, float height, double now) {
    ImGuiIO& io = ImGui::GetIO();
    bool transition = applyInput();
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = lastTime_ < 0 ? 1.0f / 60 : std::max(static_cast<float>(now - lastTime_), 1e-4f);
    lastTime_ = now;

    bool requested = false;
    lastRuns_ = 0;
    for (int run = 0; run < maxRunsPerFrame; ++run) {
        ++lastRuns_;
        if (run > 0) {
            // The stale run is ended without being drawn; its clicks and edits stand.
            ImGui::EndFrame();
            io.DeltaTime = 1e-4f;
        }
        ImGui::NewFrame();
        beginDeclaration(width, height);
        declare_();
        bool settled = endDeclaration();
        requested = takeFrameRequest() || requested;
        if (settled) break;
    }
    ImGui::Render();
    followUp_ = transition || requested || windowAppearing();
}

void configureContext() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // A blinking caret would need timed frames; the window draws only on input.
    io.ConfigInputTextCursorBlink = false;
    io.ConfigWindowsMoveFromTitleBarOnly = true;

    const std::pair<ImGuiKey, Key> keys[] = {
        {ImGuiKey_Tab, Key::tab},
        {ImGuiKey_LeftArrow, Key::left},
        {ImGuiKey_RightArrow, Key::right},
        {ImGuiKey_UpArrow, Key::up},
        {ImGuiKey_DownArrow, Key::down},
        {ImGuiKey_PageUp, Key::pageUp},
        {ImGuiKey_PageDown, Key::pageDown},
        {ImGuiKey_Home, Key::home},
        {ImGuiKey_End, Key::end},
        {ImGuiKey_Insert, Key::insert},
        {ImGuiKey_Delete, Key::del},
        {ImGuiKey_Backspace, Key::backspace},
        {ImGuiKey_Escape, Key::escape},
        {ImGuiKey_A, Key::a},
        {ImGuiKey_C, Key::c},
        {ImGuiKey_V, Key::v},
        {ImGuiKey_X, Key::x},
        {ImGuiKey_Y, Key::y},
        {ImGuiKey_Z, Key::z},
    };
    for (int& mapped : io.KeyMap) mapped = -1;
    for (auto [imguiKey, key] : keys) io.KeyMap[imguiKey] = static_cast<int>(key);

    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    style.FramePadding = ImVec2(6, 6);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.FrameBorderSize = 1;
    style.FrameRounding = 3;
    style.PopupRounding = 3;
    style.PopupBorderSize = 1;
    style.GrabMinSize = 12;
    style.GrabRounding = 3;
    style.WindowRounding = 0;
    // Lines as plain geometry, not from textures baked into ImGui's font atlas.
    style.AntiAliasedLinesUseTex = false;
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_Text] = ImVec4(0, 0, 0, 1);
    colors[ImGuiCol_WindowBg] = ImVec4(0.96f, 0.96f, 0.96f, 1);
    colors[ImGuiCol_PopupBg] = ImVec4(1, 1, 1, 1);
    colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
    colors[ImGuiCol_FrameBgHovered] = ImVec4(1, 1, 1, 1);
    colors[ImGuiCol_FrameBgActive] = ImVec4(1, 1, 1, 1);
    colors[ImGuiCol_Border] = ImVec4(0.72f, 0.72f, 0.72f, 1);
    colors[ImGuiCol_Button] = ImVec4(0.90f, 0.90f, 0.90f, 1);
    colors[ImGuiCol_ButtonHovered] = ImVec4(0.84f, 0.84f, 0.84f, 1);
    colors[ImGuiCol_ButtonActive] = ImVec4(0.76f, 0.76f, 0.76f, 1);
    colors[ImGuiCol_SliderGrab] = ImVec4(0.35f, 0.35f, 0.35f, 1);
    colors[ImGuiCol_SliderGrabActive] = ImVec4(0.20f, 0.20f, 0.20f, 1);
    colors[ImGuiCol_Header] = ImVec4(0.86f, 0.86f, 0.86f, 1);
    colors[ImGuiCol_HeaderHovered] = ImVec4(0.80f, 0.80f, 0.80f, 1);
    colors[ImGuiCol_HeaderActive] = ImVec4(0.74f, 0.74f, 0.74f, 1);
}

}  // namespace vantomel::ui
