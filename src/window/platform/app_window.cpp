#include "window/platform/app_window.h"

#include <imgui.h>

#include <cmath>
#include <optional>

#include "window/access/bridge.h"
#include "window/platform/display_connection.h"
#include "window/platform/draw_lists.h"
#include "window/platform/fonts.h"
#include "window/platform/glyph_texture.h"
#include "window/platform/picture_texture.h"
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

class ImGuiSession {
  public:
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        configureContext();
    }
    ~ImGuiSession() { ImGui::DestroyContext(); }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
};

}  // namespace

// Declared in the order they are made, and so unmade in reverse.
struct AppWindow::Parts {
    WindowSpec options;
    SdlSession sdl;
    std::optional<ImGuiSession> imgui;
    std::optional<DrawListRenderer> drawLists;
    std::optional<GlyphTexture> glyphs;
    std::optional<PictureTexture> picture;
    std::optional<FrameRunner> runner;
    Uint32 accessEvent = static_cast<Uint32>(-1);
    std::optional<AccessBridge> bridge;
    std::optional<SdlKeyStrokes> keyStrokes;
    // A later launch of the same settings asks for the window through it.
    std::optional<WindowRaise> raises;

    bool open = true;
    bool mustDraw = true;  // the window's contents are lost or not drawn yet
    float unitsPerLogical = 1;
    float scale = 1;
    std::optional<WindowSize> size;  // of the frame run last
    unsigned inputField = 0;         // the field text input is on for
    CaretRect inputCaret;            // where the input method's window was put
};

Expected<std::unique_ptr<AppWindow>> AppWindow::open(const WindowSpec& options,
                                                     std::function<void()> declare) {
    // What SDL reads from the environment as it starts. Set before the font
    // thread starts, and put back once it is done.
    StartupEnvironment environment;
    // The app id of the desktop entry, so the desktop matches the window to
    // its icon (WM_CLASS on X11, the xdg_toplevel app id on Wayland).
    environment.setDefault("SDL_VIDEO_X11_WMCLASS", "vantomel");
    environment.setDefault("SDL_VIDEO_WAYLAND_WMCLASS", "vantomel");
    environment.avoidAutolaunchedBus();

    // SDL and the window (fontconfig looks for the fonts meanwhile)
    startFindingFonts();
    auto parts = std::make_unique<Parts>();
    Parts& p = *parts;
    p.options = options;
    if (Status s = p.sdl.open(options, wakeLoop); !s.ok()) return s.error();
    p.unitsPerLogical = p.sdl.unitsPerLogical();

    // Dear ImGui, its font atlas and the text engine's glyphs
    p.imgui.emplace();
    p.drawLists.emplace(p.sdl.renderer());
    p.scale = WindowSize(p.sdl.window(), p.unitsPerLogical).scale();
    loadFonts();
    if (!p.drawLists->uploadFontAtlas()) return sdlError("unable to create the font texture");
    waitForFonts();
    environment.restore();
    resetToolkit();
    p.glyphs.emplace(p.sdl.renderer());
    useGlyphTexture(p.glyphs->id());
    p.drawLists->alias(p.glyphs->id(), p.glyphs->current());
    p.picture.emplace(p.sdl.renderer());
    usePictureTexture(p.picture->id());
    p.drawLists->alias(p.picture->id(), p.picture->current());

    p.runner.emplace(std::move(declare));
    p.runner->clipboardGet = [] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    p.runner->clipboardSet = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };

    // A screen reader's actions arrive from the bridge's thread as events of
    // their own, which also wake the loop.
    p.accessEvent = SDL_RegisterEvents(1);
    AccessBridge::SendAction toLoop;
    if (p.accessEvent != static_cast<Uint32>(-1)) {
        toLoop = [type = p.accessEvent](InputEvent action) {
            SDL_Event e{};
            e.type = type;
            e.user.data1 = new InputEvent(std::move(action));
            if (SDL_PushEvent(&e) != 1) delete static_cast<InputEvent*>(e.user.data1);
        };
    }
    p.bridge.emplace(std::move(toLoop));
    p.keyStrokes.emplace(p.sdl.window());
    p.raises.emplace(p.sdl.window());
    // Text input is on only while a field is edited: SDL starts it with its
    // video subsystem, and an input method would compose on any key.
    SDL_StopTextInput();
    return std::unique_ptr<AppWindow>(new AppWindow(std::move(parts)));
}

AppWindow::AppWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
AppWindow::~AppWindow() = default;

bool AppWindow::isOpen() const {
    return parts_->open;
}

bool AppWindow::wantsFrame() const {
    return parts_->runner->wantsFrame();
}

void AppWindow::handleEvent(const SDL_Event& e) {
    Parts& p = *parts_;
    if (e.type == SDL_QUIT) p.open = false;
    if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            p.open = false;
        } else {
            // A window event is the trace of a configure (focus, size,
            // maximized or not) or of lost contents. The compositor applies
            // what the decorations redrew for that configure (libdecor's
            // shadow, whose input region must stop covering the window) only
            // with our next commit, so a frame is drawn and committed even if
            // its pixels are the same as the last one's.
            p.runner->invalidate();
            p.mustDraw = true;
        }
    }
    if (e.type == p.accessEvent) {
        std::unique_ptr<InputEvent> action(static_cast<InputEvent*>(e.user.data1));
        p.runner->push(std::move(*action));
    }
    p.raises->handle(e);
    // Keys go to a screen reader's key listeners first: the ones it consumes
    // (its own commands) do nothing here, nor type.
    if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && p.bridge->keysWanted() &&
        p.bridge->keyConsumed(p.keyStrokes->of(e.key))) {
        if (e.type == SDL_KEYDOWN) SdlKeyStrokes::dropTypedText();
        return;
    }
    for (InputEvent& input : translateSdlEvent(e, p.unitsPerLogical))
        p.runner->push(std::move(input));
    // The event's text was allocated for us.
    if (e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
}

void AppWindow::runFrame() {
    Parts& p = *parts_;
    p.size.emplace(p.sdl.window(), p.unitsPerLogical);
    if (p.size->scale() != p.scale) {
        p.scale = p.size->scale();
        p.mustDraw = true;
    }
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(p.scale, p.scale);
    const auto ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    p.runner->runFrame(p.size->width, p.size->height,
                       static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerSecond);
}

void AppWindow::syncInputMethod() {
    Parts& p = *parts_;
    // The focus leaving a field ends its composition there: stopping text
    // input resets the input method, which drops what it composed, as a GTK
    // entry's focus-out does with ibus's engines. Committing it would put a
    // half-typed syllable into the text.
    if (const unsigned field = editedField(); field != p.inputField) {
        if (p.inputField) SDL_StopTextInput();
        if (field) SDL_StartTextInput();
        p.inputField = field;
        p.inputCaret = {};
    }
    // The input method's window opens at the caret.
    if (const CaretRect caret = editingCaret(); caret != p.inputCaret) {
        p.inputCaret = caret;
        const float u = p.unitsPerLogical;
        SDL_Rect rect{static_cast<int>(caret.x * u), static_cast<int>(caret.y * u),
                      static_cast<int>(std::ceil(caret.width * u)),
                      static_cast<int>(std::ceil(caret.height * u))};
        SDL_SetTextInputRect(&rect);
    }
}

void AppWindow::publishAccess() {
    Parts& p = *parts_;
    if (p.bridge->wanted())
        p.bridge->publish(snapshotOf(p.sdl.window(), p.options.title, p.unitsPerLogical));
}

Status AppWindow::present() {
    Parts& p = *parts_;
    const WindowSize& size = *p.size;
    // A glyph texture made anew leaves the last frame's text stale.
    if (p.glyphs->upload(changedGlyphImage())) p.mustDraw = true;
    if (std::optional<PictureImage> picture = changedPicture()) {
        p.picture->upload(*picture);
        p.mustDraw = true;
    }
    // Most pointer motion changes nothing on screen, and a frame that would
    // draw the same pixels is not drawn again. Only what changed is drawn: at
    // scale 2 a whole frame is 7.7 MB to fill and send for each character typed.
    const ImDrawData& drawData = *ImGui::GetDrawData();
    SDL_Rect damage =
        p.drawLists->changes(drawData, p.scale, size.pixelWidth, size.pixelHeight, p.mustDraw);
    if (SDL_RectEmpty(&damage)) return {};
    // A frame shown on Wayland talks to the compositor: if it has gone, that
    // is told as its loss. While it holds both buffers, the frame is drawn
    // whole once one is free.
    bool whole = false;
    const WaylandBuffers::Ready ready =
        p.sdl.prepareFrame(size.pixelWidth, size.pixelHeight, whole);
    if (ready == WaylandBuffers::Ready::failed) {
        closed();
        return sdlError("unable to draw the window");
    }
    p.mustDraw = ready == WaylandBuffers::Ready::later;
    if (p.mustDraw) return {};
    if (whole) damage = {0, 0, size.pixelWidth, size.pixelHeight};
    p.drawLists->draw(drawData, p.scale, ImGui::GetStyle().Colors[ImGuiCol_WindowBg],
                      size.pixelWidth, size.pixelHeight, damage);
    if (p.sdl.present(damage) == WaylandBuffers::Shown::failed) {
        closed();
        return sdlError("unable to show the window");
    }
    // Connecting blocks on D-Bus, so it waits until the window is up.
    p.bridge->start();
    return {};
}

void AppWindow::closed() {
    // SDL reports a compositor that went away as a quit, as it does a close.
    stopIfWaylandWasLost(parts_->sdl.window());
}

}  // namespace vantomel::ui
