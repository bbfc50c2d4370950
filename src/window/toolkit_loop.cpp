#include "window/toolkit_loop.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>

#include "window/access_bridge.h"
#include "window/display_connection.h"
#include "window/fonts.h"
#include "window/frame_runner.h"
#include "window/pixel_snap.h"
#include "window/sdl_input.h"
#include "window/startup_environment.h"
#include "window/toolkit_frame.h"

namespace vantomel::ui {
namespace {

Error sdlError(const char* what) {
    return Error{std::string(what) + ": " + SDL_GetError()};
}

// The window's size in logical units and in pixels. SDL's window units are
// logical on Wayland, where the compositor gives the scale, and pixels on
// X11, where the scale is ours to apply (`unitsPerLogical`, from Xft.dpi).
struct WindowSize {
    float width = 0, height = 0;
    int pixelWidth = 0, pixelHeight = 0;

    WindowSize(SDL_Window* window, float unitsPerLogical) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        width = static_cast<float>(w) / unitsPerLogical;
        height = static_cast<float>(h) / unitsPerLogical;
        SDL_GL_GetDrawableSize(window, &pixelWidth, &pixelHeight);
    }
    // Pixels per logical unit.
    float scale() const {
        return width > 0 && pixelWidth > 0 ? static_cast<float>(pixelWidth) / width : 1.0f;
    }
};

// A fingerprint of what a frame draws. Most pointer motion changes nothing
// on screen, and a frame that would draw the same pixels is not drawn again.
ImU32 drawDataHash(const ImDrawData& data, int pixelWidth, int pixelHeight) {
    int size[2] = {pixelWidth, pixelHeight};
    ImU32 hash = ImHashData(size, sizeof size);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList* list = data.CmdLists[i];
        hash = ImHashData(list->VtxBuffer.Data, list->VtxBuffer.size_in_bytes(), hash);
        hash = ImHashData(list->IdxBuffer.Data, list->IdxBuffer.size_in_bytes(), hash);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            hash = ImHashData(&cmd.ClipRect, sizeof cmd.ClipRect, hash);
            hash = ImHashData(&cmd.TextureId, sizeof cmd.TextureId, hash);
            hash = ImHashData(&cmd.ElemCount, sizeof cmd.ElemCount, hash);
        }
    }
    return hash;
}

// The screen reader's view of the frame just run.
AccessSnapshot snapshotOf(SDL_Window* window, const std::string& title, float pixelsPerUnit) {
    AccessSnapshot s;
    s.title = title;
    s.active = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_GetWindowPosition(window, &s.x, &s.y);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    s.width = size.x, s.height = size.y;
    s.pixelsPerUnit = pixelsPerUnit;
    s.items = declaredItems();
    s.appliedActions = appliedActions();
    return s;
}

class SdlSession {
  public:
    ~SdlSession() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (initialised_) SDL_Quit();
    }
    Status open(const WindowSpec& options) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, options.backend == Backend::wayland ? "wayland" : "x11");
        // A click on a window that is not focused yet still counts.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // Video only: joystick or sensor subsystems make SDL_WaitEvent poll.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return sdlError("unable to initialise SDL");
        initialised_ = true;

        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        // Hidden until it has its size: on X11 that depends on the display's scale.
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                                       SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) return sdlError("unable to create window");
        unitsPerLogical_ = x11ContentScale(window_);
        if (unitsPerLogical_ != 1) {
            SDL_SetWindowSize(window_,
                              static_cast<int>(std::lround(options.width * unitsPerLogical_)),
                              static_cast<int>(std::lround(options.height * unitsPerLogical_)));
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        stopWhenX11IsLost(window_);
        stopWhenWaylandIsLost(window_);
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return sdlError("unable to create OpenGL context");
        SDL_GL_MakeCurrent(window_, context_);
        // Frames follow input, not the display's refresh; a swap that waited
        // for a hidden Wayland surface's frame callback would hang the loop.
        SDL_GL_SetSwapInterval(0);
        SDL_ShowWindow(window_);
        return {};
    }
    SDL_Window* window() const { return window_; }
    // SDL's window units per logical unit: the X11 content scale, 1 on Wayland.
    float unitsPerLogical() const { return unitsPerLogical_; }

  private:
    bool initialised_ = false;
    float unitsPerLogical_ = 1;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

class ImGuiSession {
  public:
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        configureContext();
    }
    ~ImGuiSession() {
        if (renderer_) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
    bool initRenderer() { return renderer_ = ImGui_ImplOpenGL3_Init("#version 130"); }

  private:
    bool renderer_ = false;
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
    findFontsInBackground();
    SdlSession sdl;
    if (Status s = sdl.open(options)) return s;
    SDL_Window* window = sdl.window();
    const float unitsPerLogical = sdl.unitsPerLogical();

    // Setup Dear ImGui
    ImGuiSession imgui;
    if (!imgui.initRenderer()) return Error{"unable to initialise the OpenGL renderer"};
    float scale = WindowSize(window, unitsPerLogical).scale();
    loadFonts(scale);  // waits for the font thread
    environment.restore();
    resetToolkit();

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

    // Main loop: block until input arrives, run frames until it is consumed.
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    bool open = true;
    bool mustDraw = true;  // the window's contents are lost or not drawn yet
    ImU32 drawnHash = 0;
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
            for (InputEvent& input : translateSdlEvent(e, unitsPerLogical)) {
                runner.push(std::move(input));
            }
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
            loadFonts(scale);
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            mustDraw = true;
        }
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);

        ImGui_ImplOpenGL3_NewFrame();
        runner.runFrame(size.width, size.height,
                        static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond);
        snapGlyphsToPixels(*ImGui::GetDrawData(), scale);
        if (bridge.wanted()) bridge.publish(snapshotOf(window, options.title, unitsPerLogical));

        // Rendering
        ImU32 hash = drawDataHash(*ImGui::GetDrawData(), size.pixelWidth, size.pixelHeight);
        if (!mustDraw && hash == drawnHash) continue;
        mustDraw = false;
        drawnHash = hash;
        const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        glViewport(0, 0, size.pixelWidth, size.pixelHeight);
        glClearColor(bg.x, bg.y, bg.z, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        // Connecting blocks on D-Bus, so it waits until the window is up.
        bridge.start();
    }
    // SDL reports a compositor that went away as a quit, as it does a close.
    stopIfWaylandWasLost(window);
    return {};
}

}  // namespace vantomel::ui
