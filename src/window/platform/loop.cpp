#include "window/platform/loop.h"

#include <SDL.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "window/access/bridge.h"
#include "window/platform/display_connection.h"
#include "window/platform/draw_lists.h"
#include "window/platform/fonts.h"
#include "window/platform/glyph_texture.h"
#include "window/platform/sdl_input.h"
#include "window/platform/sdl_key_stroke.h"
#include "window/platform/sdl_window.h"
#include "window/platform/startup_environment.h"
#include "window/platform/window_raise.h"
#include "window/platform/window_snapshot.h"
#include "window/toolkit/frame.h"
#include "window/toolkit/frame_runner.h"

namespace vantomel::ui {
namespace {

// The event type that wakeLoop() sends, once the loop has registered it.
std::atomic<Uint32> wakeEvent{0};

class ImGuiSession {
  public:
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        configureContext();
    }
    ~ImGuiSession() { ImGui::DestroyContext(); }
};

}  // namespace

Status runWindow(const WindowSpec& options, const std::function<void()>& declare) {
    // What SDL reads from the environment as it starts. Set before the font
    // thread starts, and put back once it is done.
    StartupEnvironment environment;
    // The app id of the desktop entry, so the desktop matches the window to
    // its icon (WM_CLASS on X11, the xdg_toplevel app id on Wayland).
    environment.setDefault("SDL_VIDEO_X11_WMCLASS", "vantomel");
    environment.setDefault("SDL_VIDEO_WAYLAND_WMCLASS", "vantomel");
    environment.avoidAutolaunchedBus();

    // Setup SDL (fontconfig looks for the fonts meanwhile)
    startFindingFonts();
    SdlSession sdl;
    if (Status s = sdl.open(options, wakeLoop); !s.ok()) return s;
    SDL_Window* window = sdl.window();
    const float unitsPerLogical = sdl.unitsPerLogical();

    // Setup Dear ImGui
    ImGuiSession imgui;
    SDL_Renderer* renderer = sdl.renderer();
    DrawListRenderer drawLists(renderer);
    float scale = WindowSize(window, unitsPerLogical).scale();
    loadFonts();
    if (!drawLists.uploadFontAtlas()) return sdlError("unable to create the font texture");
    waitForFonts();
    environment.restore();
    resetToolkit();

    GlyphTexture glyphs(renderer);
    useGlyphTexture(glyphs.id());
    drawLists.alias(glyphs.id(), glyphs.current());

    FrameRunner runner(declare);
    runner.clipboardGet = [] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    runner.clipboardSet = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };

    // A screen reader's actions arrive from the bridge's thread as events of
    // their own, which also wake the loop.
    const Uint32 accessEvent = SDL_RegisterEvents(1);
    AccessBridge::SendAction toLoop;
    if (accessEvent != static_cast<Uint32>(-1)) {
        toLoop = [accessEvent](InputEvent action) {
            SDL_Event e{};
            e.type = accessEvent;
            e.user.data1 = new InputEvent(std::move(action));
            if (SDL_PushEvent(&e) != 1) delete static_cast<InputEvent*>(e.user.data1);
        };
    }
    AccessBridge bridge(std::move(toLoop));
    // Any event runs a frame; this one carries nothing else.
    if (Uint32 wake = SDL_RegisterEvents(1); wake != static_cast<Uint32>(-1)) wakeEvent = wake;
    SdlKeyStrokes keyStrokes(window);
    // A later launch of the same settings asks for the window through it.
    WindowRaise raises(window);

    // Main loop: block until input arrives, run frames until it is consumed.
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    bool open = true;
    bool mustDraw = true;  // the window's contents are lost or not drawn yet
    CaretRect inputCaret;
    // Text input is on only while a field is edited: SDL starts it with its
    // video subsystem, and an input method would compose on any key.
    SDL_StopTextInput();
    unsigned inputField = 0;
    while (open) {
        SDL_Event event;
        auto handle = [&](const SDL_Event& e) {
            if (e.type == SDL_QUIT) open = false;
            if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    open = false;
                } else {
                    // A window event is the trace of a configure (focus, size,
                    // maximized or not) or of lost contents. The compositor
                    // applies what the decorations redrew for that configure
                    // (libdecor's shadow, whose input region must stop
                    // covering the window) only with our next commit, so a
                    // frame is drawn and committed even if its pixels are
                    // the same as the last one's.
                    runner.invalidate();
                    mustDraw = true;
                }
            }
            if (e.type == accessEvent) {
                std::unique_ptr<InputEvent> action(static_cast<InputEvent*>(e.user.data1));
                runner.push(std::move(*action));
            }
            raises.handle(e);
            // Keys go to a screen reader's key listeners first: the ones it
            // consumes (its own commands) do nothing here, nor type.
            if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && bridge.keysWanted() &&
                bridge.keyConsumed(keyStrokes.of(e.key))) {
                if (e.type == SDL_KEYDOWN) SdlKeyStrokes::dropTypedText();
                return;
            }
            for (InputEvent& input : translateSdlEvent(e, unitsPerLogical)) {
                runner.push(std::move(input));
            }
            // The event's text was allocated for us.
            if (e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
        };
        if (!runner.wantsFrame()) {
            if (!SDL_WaitEvent(&event)) return sdlError("waiting for events failed");
            handle(event);
        }
        while (SDL_PollEvent(&event)) handle(event);
        if (!open) break;

        const WindowSize size(window, unitsPerLogical);
        if (size.scale() != scale) {
            scale = size.scale();
            mustDraw = true;
        }
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);

        runner.runFrame(size.width, size.height,
                        static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond);
        // The focus leaving a field ends its composition there: stopping text
        // input resets the input method, which drops what it composed, as a
        // GTK entry's focus-out does with ibus's engines. Committing it would
        // put a half-typed syllable into the text.
        if (const unsigned field = editedField(); field != inputField) {
            if (inputField) SDL_StopTextInput();
            if (field) SDL_StartTextInput();
            inputField = field;
            inputCaret = {};
        }
        // The input method's window opens at the caret.
        if (const CaretRect caret = editingCaret(); caret != inputCaret) {
            inputCaret = caret;
            SDL_Rect rect{static_cast<int>(caret.x * unitsPerLogical),
                          static_cast<int>(caret.y * unitsPerLogical),
                          static_cast<int>(std::ceil(caret.width * unitsPerLogical)),
                          static_cast<int>(std::ceil(caret.height * unitsPerLogical))};
            SDL_SetTextInputRect(&rect);
        }
        // A glyph texture made anew leaves the last frame's text stale.
        if (glyphs.upload(changedGlyphImage())) mustDraw = true;
        if (bridge.wanted()) bridge.publish(snapshotOf(window, options.title, unitsPerLogical));

        // Rendering
        // Most pointer motion changes nothing on screen, and a frame that
        // would draw the same pixels is not drawn again. Only what changed is
        // drawn: at scale 2 a whole frame is 7.7 MB to fill and send for each
        // character typed.
        const SDL_Rect damage = drawLists.changes(*ImGui::GetDrawData(), scale, size.pixelWidth,
                                                  size.pixelHeight, mustDraw);
        if (SDL_RectEmpty(&damage)) continue;
        mustDraw = false;
        // A frame shown on Wayland talks to the compositor: if it has gone,
        // that is told as its loss.
        if (!sdl.prepareFrame(size.pixelWidth, size.pixelHeight)) {
            stopIfWaylandWasLost(window);
            return sdlError("unable to draw the window");
        }
        drawLists.draw(*ImGui::GetDrawData(), scale, ImGui::GetStyle().Colors[ImGuiCol_WindowBg],
                       size.pixelWidth, size.pixelHeight, damage);
        const WaylandBuffers::Shown shown = sdl.present(size.pixelWidth, size.pixelHeight, damage);
        if (shown == WaylandBuffers::Shown::failed) {
            stopIfWaylandWasLost(window);
            return sdlError("unable to show the window");
        }
        // Drawn again when a buffer is free, though its pixels are the same.
        if (shown == WaylandBuffers::Shown::later) mustDraw = true;
        // Connecting blocks on D-Bus, so it waits until the window is up.
        bridge.start();
    }
    // SDL reports a compositor that went away as a quit, as it does a close.
    stopIfWaylandWasLost(window);
    return {};
}

void wakeLoop() {
    if (Uint32 type = wakeEvent.load()) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }
}

}  // namespace vantomel::ui
