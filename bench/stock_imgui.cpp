// Baseline: what a typical small Dear ImGui tool costs. The stock SDL2 and
// OpenGL3 backends, one font, a text input, a slider and two buttons, and the
// usual power-saving loop: wait for an event, then run frames.

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

// Opens a window, then draws one small panel over and over, on an event-driven loop: input goes
// through SDL to the ImGui backend, the widgets are rebuilt, and the draw data is rendered with
// OpenGL. The counter of frames still owed is shared by both halves of the loop: at zero the loop
// sleeps until an event arrives, and waking sets it back to two. Setup order matters, since the
// backends need a live GL context and an ImGui context, and teardown runs the other way round.
int main() {
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    // The hint has to be set before SDL_Init picks a driver; an empty WAYLAND_DISPLAY counts as
    // unset and gives x11.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland" : "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("SDL_Init: %s", SDL_GetError());
        return 1;
    }
    // SDL reads these attributes when it creates the window and context, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window =
        SDL_CreateWindow("stock imgui", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600, 800,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, context);
    // With an interval of 0 the buffer swap does not wait for the display's refresh.
    SDL_GL_SetSwapInterval(0);

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name keeps ImGui from loading or saving its window layout on disk.
    io.IniFilename = nullptr;
    ImGui::StyleColorsLight();
    io.Fonts->AddFontFromFileTTF("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12);
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 130");

    static char name[128] = "studio";
    float latency = 0;
    bool open = true;
    int frames = 2;  // the stock backend needs two frames to see a click
    while (open) {
        SDL_Event event;
        // Starting from 2, the passes leave 1, then 0, and the third blocks here without using the
        // processor. A failed wait ends the loop but still reaches the cleanup below.
        if (frames == 0) {
            if (!SDL_WaitEvent(&event)) break;
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) open = false;
            frames = 2;
        }
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) open = false;
        }
        // Both backends' new-frame calls precede ImGui::NewFrame, which uses the display size and
        // input they supply.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("name", name, sizeof name);
        ImGui::SliderFloat("latency", &latency, 0, 2000, "%.0f ms");
        ImGui::Button("Stop");
        ImGui::SameLine();
        ImGui::Button("Start");
        ImGui::End();
        ImGui::Render();
        // The viewport is in pixels while DisplaySize is in window units: 600 by 800 at a scale of
        // 2 gives 1200 by 1600.
        glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
                   static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
        glClearColor(0.96f, 0.96f, 0.96f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        --frames;
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
